import { describe, expect, it } from "vitest";
import { emptyFold, foldEvents } from "../../fold/fold";
import { answersMap } from "../transcript/derive";

describe("answersMap", () => {
  const ev = (method: string, params: Record<string, unknown>) => ({ method, params, at: "2026-01-01T00:00:00.000Z" });
  it("keys settled answers by the user-input id and by the question's item id", () => {
    const fold = foldEvents(emptyFold(), [
      ev("userInput/requested", { userInputId: "u1", itemId: "call-7", questions: [] }),
      ev("userInput/settled", { userInputId: "u1", answers: [{ questionId: "0", freeText: "yes" }] }),
      ev("userInput/settled", { userInputId: "call-9", answers: [] }),
    ] as never);
    expect(Object.fromEntries(answersMap(fold.settled))).toEqual({
      u1: [{ questionId: "0", freeText: "yes" }],
      "call-7": [{ questionId: "0", freeText: "yes" }],
      "call-9": [],
    });
  });
});
