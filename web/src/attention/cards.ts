// The status cards under the transcript: their keys, when the plan shows, the background tasks,
// and the folded and hidden lists they keep in the preferences.

import { asRecord } from "../fold/values";
import type { ThreadFold } from "../fold/types";

export const MAX_HIDDEN_CARDS = 300;

export const cardKeys = {
  plan: (sessionId: string) => `plan:${sessionId}`,
  goal: (sessionId: string) => `goal:${sessionId}`,
  tasks: (sessionId: string) => `tasks:${sessionId}`,
} as const;

export type PlanStatus = "completed" | "inProgress" | "cancelled" | "todo";

export interface PlanItem {
  text: string;
  status: PlanStatus;
  activeForm: string | null;
}

export function planItems(todoList: readonly unknown[] | null | undefined): PlanItem[] {
  const items: PlanItem[] = [];
  for (const raw of todoList ?? []) {
    const entry = asRecord(raw);
    if (entry === null) continue;
    const status = entry.status;
    items.push({
      text: typeof entry.text === "string" ? entry.text : "",
      status: status === "completed" || status === "inProgress" || status === "cancelled" ? status : "todo",
      activeForm: typeof entry.activeForm === "string" && entry.activeForm !== "" ? entry.activeForm : null,
    });
  }
  return items;
}

/** The plan shows while a turn runs or some item is not done, and never when empty. */
export function planCardVisible(items: readonly PlanItem[], running: boolean): boolean {
  return items.length > 0 && (running || items.some((i) => i.status !== "completed"));
}

/** Ids of the tool calls running in the background, in transcript order. */
export function backgroundTasks(fold: ThreadFold): string[] {
  return fold.order.filter((id) => {
    const item = fold.items[id];
    return item?.kind === "toolCall" && item.background === true && item.status === "inProgress";
  });
}

/** The list with the key added at the end or taken out; the same list when nothing changes. */
export function withKey(list: readonly string[], key: string, present: boolean, keep?: number): readonly string[] {
  if (list.includes(key) === present) return list;
  if (!present) return list.filter((k) => k !== key);
  const next = [...list, key];
  return keep === undefined ? next : next.slice(-keep);
}

/** The hidden keys without those of the thread; the same list when none matched. */
export function withoutThreadKeys(list: readonly string[], sessionId: string): readonly string[] {
  const suffix = `:${sessionId}`;
  const next = list.filter((k) => !k.endsWith(suffix));
  return next.length === list.length ? list : next;
}

/** "a", "a and b", "a, b and c". */
export function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names.join("");
  return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

export interface HiddenCardFacts {
  hidden: readonly string[];
  planVisible: boolean;
  hasGoal: boolean;
  taskCount: number;
}

/** The label of the header's show-again button, or null when no hidden card would show. */
export function showHiddenLabel(sessionId: string, facts: HiddenCardFacts): string | null {
  const hidden = new Set(facts.hidden);
  const names: string[] = [];
  if (facts.planVisible && hidden.has(cardKeys.plan(sessionId))) names.push("plan");
  if (facts.hasGoal && hidden.has(cardKeys.goal(sessionId))) names.push("goal");
  if (facts.taskCount > 0 && hidden.has(cardKeys.tasks(sessionId))) names.push("background tasks");
  return names.length === 0 ? null : `Show the ${joinNames(names)}`;
}

export function tasksRunningText(n: number): string {
  return n === 1 ? "1 task is running in the background" : `${n} tasks are running in the background`;
}
