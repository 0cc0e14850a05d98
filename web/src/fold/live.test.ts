// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { MspEvent } from "../api/types";
import { emptyFold, foldEvents, foldTranscript } from "./fold";
import type { ThreadFold } from "./types";

const ev = (method: string, params: Record<string, unknown>, at?: number): MspEvent =>
  at === undefined ? { method, params } : { method, params, at };

/**
 * A thread with every kind of change a live batch makes in place once it owns a record: text,
 * output and summary deltas onto items made in earlier batches, revisions that replace them,
 * streaming stretches (one broken by a pause), turn outcomes, requests and model calls.
 */
const script: MspEvent[] = [
  ev("turn/started", { turnId: "t1" }, 1000),
  ev("item/started", { item: { itemId: "u1", kind: "userMessage", turnId: "t1", text: "go" } }, 1001),
  ev("item/started", { item: { itemId: "r1", kind: "reasoning", turnId: "t1", status: "inProgress", summary: ["a"] } }, 1002),
  ev("item/delta", { itemId: "r1", turnId: "t1", field: "summary.0", delta: "b" }, 1003),
  ev("item/delta", { itemId: "r1", turnId: "t1", field: "summary.2", delta: "c" }, 1004),
  ev("item/completed", { item: { itemId: "r1", kind: "reasoning", turnId: "t1", revision: 2 } }, 1005),
  ev("item/started", { item: { itemId: "c1", kind: "toolCall", turnId: "t1", status: "inProgress" } }, 1006),
  ev("item/delta", { itemId: "c1", field: "output", delta: "line 1\n" }, 1007),
  ev("approval/requested", { approvalId: "p1", itemId: "c1", availableChoices: [{ id: "allow" }] }, 1008),
  ev("item/delta", { itemId: "c1", field: "output", delta: "line 2\n" }, 1009),
  ev("approval/resolved", { approvalId: "p1", decision: "allow" }, 1010),
  ev("item/completed", { item: { itemId: "c1", kind: "toolCall", turnId: "t1", revision: 2 } }, 1011),
  ev("item/delta", { itemId: "m1", turnId: "t1", delta: "Hel" }, 1012),
  ev("item/delta", { itemId: "m1", turnId: "t1", delta: "lo" }, 1013),
  ev("item/delta", { itemId: "m1", turnId: "t1", delta: " again" }, 5000),
  ev("item/delta", { itemId: "m1", turnId: "t1", field: "note", delta: "x" }, 5001),
  ev("session/tokenUsage", { turnId: "t1", usage: { inputTokens: 10, outputTokens: 2 } }, 5002),
  ev("session/tokenUsage", { turnId: "t1", viewCursor: "v1", usage: { inputTokens: 11 } }, 5003),
  ev("session/tokenUsage", { turnId: "t1", viewCursor: "v1", usage: { inputTokens: 12 } }, 5004),
  ev("item/completed", { item: { itemId: "m1", kind: "agentMessage", turnId: "t1", phase: "final_answer", revision: 2 } }, 5005),
  ev("turn/completed", { turnId: "t1", durationMs: 4000 }, 5006),
  ev("turn/started", { turnId: "t2" }, 6000),
  ev("userInput/requested", { userInputId: "q1", itemId: "c2", questions: [] }, 6001),
  ev("item/delta", { itemId: "m2", turnId: "t2", delta: "one" }, 6002),
  ev("turn/retryScheduled", { turnId: "t2", attempt: 1, maxAttempts: 3 }, 6003),
  ev("item/delta", { itemId: "m2", turnId: "t2", delta: " two" }, 6004),
  ev("userInput/settled", { userInputId: "q1", answers: ["yes"] }, 6005),
  ev("session/goalChanged", { goal: { objective: "ship", status: "active" } }, 6006),
  ev("session/goalChanged", { goal: { objective: "ship", status: "paused" } }, 6007),
  ev("turn/completed", { turnId: "t2", terminal: "failed", error: { message: "x" } }, 6008),
  ev("turn/started", { turnId: "t3" }, 7000),
  ev("turn/unqueued", { turnId: "t3" }, 7001),
  ev("turn/retracted", { turnId: "t1" }, 7002),
  ev("session/tokenUsage", { turnId: "t3", usage: { inputTokens: 1 } }, 7003),
];

/** The parts of a fold the events alone decide (a loaded transcript takes the rest elsewhere). */
const folded = (f: ThreadFold) => JSON.stringify([f.items, f.order, f.turns, f.resolved, f.settled, f.meta, f.activeTurnId]);

describe("live batches", () => {
  const whole = folded(foldEvents(emptyFold(), script));

  it("the whole script folds the same in one batch and as a loaded transcript", () => {
    expect(folded(foldTranscript({ events: script }))).toBe(whole);
  });

  it.each([1, 2, 3, 4, 7])("in batches of %i fold the same, and leave every earlier fold as it was", (size) => {
    let f = emptyFold();
    const earlier: Array<[ThreadFold, string]> = [];
    for (let i = 0; i < script.length; i += size) {
      f = foldEvents(f, script.slice(i, i + size));
      earlier.push([f, folded(f)]);
    }
    expect(folded(f)).toBe(whole);
    for (const [at, seen] of earlier) expect(folded(at)).toBe(seen);
  });

  it("a batch onto a loaded transcript folds the same as the whole, and leaves the transcript's fold alone", () => {
    const cut = 12;
    const loaded = foldTranscript({ events: script.slice(0, cut) });
    const before = folded(loaded);
    const next = foldEvents(loaded, script.slice(cut));
    expect(folded(next)).toBe(whole);
    expect(folded(loaded)).toBe(before);
  });
});
