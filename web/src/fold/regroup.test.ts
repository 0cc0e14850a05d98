import { describe, expect, it } from "vitest";
import type { MspEvent } from "../api/types";
import { emptyFold, foldEvents, groupTurnBlocks, regroupTurnBlocks, type TurnGrouping } from "./fold";

const ev = (method: string, params: Record<string, unknown>, at = 1): MspEvent => ({ method, params, at });
const item = (itemId: string, kind: string, turnId?: string, patch: Record<string, unknown> = {}) =>
  ev("item/completed", { item: { itemId, kind, ...(turnId ? { turnId } : {}), ...patch } });

/** A thread with the cases that move items between blocks or change which item is the reply. */
const script: MspEvent[] = [
  ev("turn/started", { turnId: "t1" }),
  item("u1", "userMessage", "t1", { text: "first" }),
  ev("item/started", { item: { itemId: "m1", kind: "agentMessage", turnId: "t1", status: "inProgress" } }),
  ev("item/delta", { itemId: "m1", turnId: "t1", delta: "Hel" }, 5),
  ev("item/delta", { itemId: "m1", turnId: "t1", delta: "lo" }, 9),
  item("m1", "agentMessage", "t1", { text: "Hello", phase: "final_answer", revision: 2 }),
  item("img", "generatedImage", "t1"),
  ev("turn/completed", { turnId: "t1" }),
  item("loose", "reasoning", undefined, { summary: ["no turn"] }),
  item("hidden", "reminderChild", "t1"),
  ev("turn/started", { turnId: "t2" }),
  item("u2", "userMessage", "t2", { text: "second" }),
  item("steer", "userMessage", "t2", { text: "also this", steered: true }),
  ev("item/delta", { itemId: "ph", turnId: "t2", delta: "placeholder" }),
  item("c2", "toolCall", "t2", { tool: "shell" }),
  ev("turn/retryScheduled", { turnId: "t2", attempt: 1, maxAttempts: 2 }),
  item("u2", "userMessage", "t2", { text: "second", retracted: true, revision: 3 }),
  item("ph", "agentMessage", "t2", { text: "now in a turn", revision: 4 }),
  ev("turn/completed", { turnId: "t2", terminal: "failed", error: { message: "x" } }),
  ev("turn/started", { turnId: "t3" }),
  item("u3", "userMessage", "t3", { text: "third" }),
  ev("session/closed", {}),
];

describe("regrouping after a batch", () => {
  it.each([1, 2, 3, 5, 8])("matches a full grouping at every step, in batches of %i", (size) => {
    let fold = emptyFold();
    let grouping: TurnGrouping | null = null;
    for (let i = 0; i < script.length; i += size) {
      fold = foldEvents(fold, script.slice(i, i + size));
      grouping = regroupTurnBlocks(grouping, fold);
      expect(grouping.blocks, `after event ${i + size}`).toEqual(groupTurnBlocks(fold));
    }
  });

  it("keeps finished turns' blocks while another turn streams", () => {
    const base = foldEvents(emptyFold(), script.slice(0, 12));
    const first = regroupTurnBlocks(null, base);
    const streamed = foldEvents(base, [ev("item/delta", { itemId: "m2", turnId: "t2", delta: "a" })]);
    const next = regroupTurnBlocks(first, streamed);
    expect(next.blocks[0]).toBe(first.blocks[0]);
    expect(next.blocks).toEqual(groupTurnBlocks(streamed));
  });

  it("a fold patched outside a batch is grouped in full", () => {
    const base = foldEvents(emptyFold(), script.slice(0, 8));
    const first = regroupTurnBlocks(null, base);
    const patched = { ...base, turns: { ...base.turns, t1: { ...base.turns.t1, dismissed: true } } };
    expect(regroupTurnBlocks(first, patched).blocks).toEqual(groupTurnBlocks(patched));
  });
});
