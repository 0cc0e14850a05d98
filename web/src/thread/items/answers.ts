import type { UserInputSettlement } from "../../fold/types";

/**
 * The answers of settled questions, by user-input id and by the question's tool-call item id, so a
 * question card finds its answers whichever id the server keyed them by.
 */
export function answersMap(settled: Readonly<Record<string, UserInputSettlement>>): Record<string, unknown[]> {
  const map: Record<string, unknown[]> = {};
  for (const [userInputId, record] of Object.entries(settled)) {
    map[userInputId] = record.answers;
    if (record.itemId && !(record.itemId in map)) map[record.itemId] = record.answers;
  }
  return map;
}
