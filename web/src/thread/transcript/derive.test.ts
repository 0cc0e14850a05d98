import { describe, expect, it } from "vitest";
import type { ShellRun } from "../../api/types";
import type { ThreadItem, TurnBlock } from "../../fold/types";
import { emptyFold, foldEvents, regroupTurnBlocks } from "../../fold/fold";
import { gateMap, isLongPrompt, liveLabel, transcriptEntries, turnDuration, updateEntries, workSummary } from "./derive";

function block(patch: Partial<TurnBlock>): TurnBlock {
  return { key: "turn:t", turnId: "t", prompt: null, entries: [], images: [], final: null, info: null, running: false, ...patch };
}
const run = (id: string, at: number | string): ShellRun => ({ id, command: "ls", output: "", exitCode: 0, durationMs: 5, truncated: false, at });
const item = (kind: string, patch: Partial<ThreadItem> = {}): ThreadItem => ({ itemId: Math.random().toString(36), kind, status: "completed", revision: 1, ...patch });

describe("transcript entries", () => {
  it("orders turns and runs by time, a turn first on a tie, a timeless turn 1 ms after the one before", () => {
    const a = block({ key: "a", info: { turnId: "a", startedAt: 1000 } });
    const b = block({ key: "b" }); // no times at all: 1001
    const c = block({ key: "c", info: { turnId: "c", startedAt: 5000 } });
    const entries = transcriptEntries([a, b, c], [run("r-tie", 5000), run("r-early", 1000.5), run("r-bad", "not a date")]);
    expect(entries.map((e) => (e.type === "turn" ? e.block.key : e.run.id))).toEqual(["r-bad", "a", "r-early", "b", "c", "r-tie"]);
    expect(entries.find((e) => e.type === "turn" && e.block.key === "b")?.at).toBe(1001);
  });

  it("takes the prompt's recorded time over the turn's start", () => {
    const prompt = item("userMessage", { recordedAt: "2026-01-01T00:00:10.000Z" });
    const [e] = transcriptEntries([block({ prompt, info: { turnId: "t", startedAt: 5 } })], []);
    expect(e.at).toBe(Date.parse("2026-01-01T00:00:10.000Z"));
  });
});

describe("turn figures", () => {
  it.each([
    [{ turnId: "t", durationMs: 300, startedAt: 1, completedAt: 9000 }, 300],
    [{ turnId: "t", startedAt: 1000, completedAt: 3500 }, 2500],
    [{ turnId: "t", startedAt: 1000 }, null],
  ])("duration of %o is %s", (info, expected) => {
    expect(turnDuration(block({ info }))).toBe(expected);
  });

  it.each([
    ["a".repeat(900), false],
    ["a".repeat(901), true],
    [Array(12).fill("line").join("\n"), false],
    [Array(13).fill("x").join("\n"), true],
  ])("prompt of %# is long: %s", (text, long) => {
    expect(isLongPrompt(text)).toBe(long);
  });
});

describe("work summary", () => {
  const kindOf = (i: ThreadItem) => String(i.tool);
  it("counts each group in its order and word form, leaving other items out", () => {
    const entries = [
      item("toolCall", { tool: "shell" }),
      item("userShell"),
      item("toolCall", { tool: "edit" }),
      item("toolCall", { tool: "read" }),
      item("toolCall", { tool: "list" }),
      item("toolCall", { tool: "web" }),
      item("toolCall", { tool: "plan" }),
      item("reasoning"),
      item("agentMessage"),
    ];
    expect(workSummary(entries, kindOf)).toBe("1 edit, 2 commands, 2 files read, 1 search, 1 tool call");
    expect(workSummary([item("toolCall", { tool: "goal" }), item("toolCall", { tool: "goal" })], kindOf)).toBe("2 goal updates");
    expect(workSummary([item("reasoning")], kindOf)).toBe("");
  });
});

describe("live label", () => {
  const describe_ = (i: ThreadItem) => ({ verb: "Running", subject: (i.subject as string) ?? null, mono: i.mono === true });
  it.each([
    [block({ info: { turnId: "t", retry: { attempt: 1, maxAttempts: 3, nextAttempt: 2, reason: "", retryDelayMs: 0 } } }), "Retrying (attempt 2 of 3)"],
    [block({ entries: [item("toolCall", { status: "inProgress", subject: "npm test\n--watch", mono: true })] }), "Running npm test"],
    [block({ entries: [item("toolCall", { status: "inProgress", subject: "the docs", mono: false })] }), "Running"],
    [block({ entries: [item("reasoning", { status: "inProgress" })] }), "Thinking"],
    [block({ entries: [item("agentMessage", { status: "inProgress" })] }), "Writing"],
    [block({ entries: [item("agentMessage")] }), "Working"],
  ])("%# reads %s", (b, label) => {
    expect(liveLabel(b, describe_)).toBe(label);
  });
});

describe("gate map", () => {
  it("maps items named by approvals and questions, the question winning", () => {
    const gates = gateMap({
      approvals: { a1: { approvalId: "a1", itemId: "x" }, a2: { approvalId: "a2", itemId: "y" }, a3: { approvalId: "a3" } },
      userInputs: { q1: { userInputId: "q1", itemId: "y" } },
    });
    expect([...gates.entries()]).toEqual([
      ["x", "approval"],
      ["y", "input"],
    ]);
  });
});

describe("updateEntries", () => {
  const started = (turnId: string, at: number) => ({ method: "turn/started", params: { turnId }, at });
  const prompt = (turnId: string, at?: number) => ({ method: "item/completed", params: { item: { itemId: `u-${turnId}`, kind: "userMessage", turnId, text: "Go" } }, at });
  const base = [started("t1", 100), prompt("t1"), started("t2", 200), prompt("t2"), prompt("t3")];
  it.each([
    { name: "a delta into the last turn", batch: [{ method: "item/delta", params: { itemId: "a-t3", turnId: "t3", delta: "word" } }], afresh: false },
    { name: "a new turn", batch: [started("t4", 300), prompt("t4")], afresh: false },
    { name: "a turn without a time gains one", batch: [started("t3", 250)], afresh: false },
    { name: "a turn starts before the one ahead of it", batch: [started("t3", 50)], afresh: true },
  ])("lists what a fresh listing lists, and names every entry it replaced: $name", ({ batch, afresh }) => {
    const before = foldEvents(emptyFold(), base);
    const first = regroupTurnBlocks(null, before);
    const list = updateEntries(null, first, []);
    const next = regroupTurnBlocks(first, foldEvents(before, batch));
    expect(next.changed).not.toBeNull();
    const updated = updateEntries(list, next, []);
    expect(updated.entries).toEqual(transcriptEntries(next.blocks, []));
    // Views redraw only the entries named, so every other one must be the earlier object.
    expect(updated.changed === null).toBe(afresh);
    if (updated.changed === null) return;
    expect(updated.changed.from).toBe(list.entries);
    const named = new Set(updated.changed.indices);
    updated.entries.forEach((entry, index) => {
      if (!named.has(index)) expect(entry, String(index)).toBe(list.entries[index]);
    });
  });
});
