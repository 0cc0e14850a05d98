import { describe, expect, it } from "vitest";
import { emptyFold } from "../fold/fold";
import type { ModelCall, ThreadFold, ThreadItem } from "../fold/types";
import {
  createGoalPrompt,
  goalComposerText,
  goalCost,
  goalElapsed,
  goalStatusDisplay,
  parseGoalRecord,
  summarizeGoal,
  type CostOfTurn,
} from "./goal";

const MIN = 60_000;
const T0 = Date.parse("2026-03-01T10:00:00.000Z");

const goalCall = (itemId: string, goal: Record<string, unknown>, turnId = "t1", extra: Partial<ThreadItem> = {}): ThreadItem => ({
  itemId,
  kind: "toolCall",
  status: "completed",
  revision: 1,
  tool: "update_goal",
  turnId,
  visibleOutput: JSON.stringify({ goal }),
  ...extra,
});

const call = (turnId: string, promptTokens: number, outputTokens: number): ModelCall => ({
  turnId,
  modelId: "m",
  promptTokens,
  outputTokens,
  inputTokens: promptTokens,
  cachedTokens: 0,
  cacheReadTokens: 0,
  cacheWriteTokens: 0,
  reasoningTokens: 0,
  durationMs: null,
});

function fold(items: ThreadItem[], patch: Partial<ThreadFold> = {}, meta: Partial<ThreadFold["meta"]> = {}): ThreadFold {
  const f = emptyFold();
  return {
    ...f,
    items: Object.fromEntries(items.map((i) => [i.itemId, i])),
    order: items.map((i) => i.itemId),
    ...patch,
    meta: { ...f.meta, ...meta },
  };
}

describe("goal records", () => {
  it.each([
    ["", null],
    ["not json", null],
    ['{"other":1}', null],
    ['{"goal":{"objective":"   "}}', null],
  ])("%j gives no record", (text, expected) => {
    expect(parseGoalRecord(text)).toBe(expected);
  });

  it("reads the keys with their defaults; texts are not trimmed", () => {
    expect(parseGoalRecord(JSON.stringify({ goal: { objective: " Ship it ", percent_complete: "40", token_budget: 9000, status: "" } }))).toEqual({
      goalId: null,
      objective: " Ship it ",
      status: "active",
      percentComplete: 0,
      currentWork: null,
      nextWork: null,
      createdAt: null,
      updatedAt: null,
      lastProgressAt: null,
      tokensUsed: null,
      tokenBudget: 9000,
    });
  });

  it.each([
    ["active", "In progress", "active"],
    ["budget_limited", "Out of budget", "attention"],
    ["superseded", "Replaced", "ended"],
    ["complete", "Done", "done"],
    ["weird-new_state", "Weird new state", "paused"],
    ["__", "Unknown", "paused"],
    ["toString", "ToString", "paused"],
  ])("status %s → %s (%s)", (status, label, tone) => {
    expect(goalStatusDisplay(status)).toEqual({ label, tone });
  });
});

describe("summarizeGoal", () => {
  it("uses the newest record that parses until the server reports no goal", () => {
    const items = [
      goalCall("g1", { objective: "Old" }),
      goalCall("g2", { objective: "Ship", percent_complete: 140, created_at_ms: T0 }, "t2"),
      { ...goalCall("g3", {}), visibleOutput: "garbage" },
    ];
    const summary = summarizeGoal(fold(items));
    expect(summary).toMatchObject({ objective: "Ship", percent: 100, startedAt: T0, label: "In progress", turnIds: ["t2"] });
    expect(summarizeGoal(fold(items, {}, { goalSeen: true }))).toBeNull();
    expect(summarizeGoal(fold([]))).toBeNull();
  });

  it("a record about another objective contributes nothing", () => {
    const summary = summarizeGoal(
      fold([goalCall("g1", { objective: "Other", created_at_ms: T0, token_budget: 5 })], {}, {
        goal: { objective: "Server goal", status: "active", percentComplete: Number.NaN },
        goalSeen: true,
      }),
    );
    expect(summary).toMatchObject({ objective: "Server goal", startedAt: null, tokenBudget: null, turns: 0, percent: 0 });
  });

  it("paused 10:00 to 10:05: elapsed leaves the pause out; turns inside it count for nothing", () => {
    const turns = {
      before: { turnId: "before", startedAt: T0 - MIN },
      a: { turnId: "a", startedAt: T0 + MIN },
      inPause: { turnId: "inPause", startedAt: T0 + 13 * MIN },
      b: { turnId: "b", startedAt: T0 + 20 * MIN },
    };
    const calls = { c1: call("a", 100, 10), c2: call("inPause", 1000, 1000), c3: call("b", 5, 5), c4: call("before", 7, 7) };
    const f = fold([], { turns }, {
      goal: { objective: "Ship", status: "active", percentComplete: 50 },
      goalSeen: true,
      goalSince: T0,
      goalPauses: [{ from: T0 + 10 * MIN, to: T0 + 15 * MIN }],
      calls,
    });
    const summary = summarizeGoal(f)!;
    expect(summary.endedAt).toBeNull();
    expect(summary.turnIds.sort()).toEqual(["a", "b"]);
    expect(summary.tokens).toBe(120);
    expect(summary.pausedMs).toBe(5 * MIN);
    expect(goalElapsed(summary, T0 + 30 * MIN)).toBe(25 * MIN);
  });

  it("an ended goal stops at its status time; an open pause adds nothing to pausedMs", () => {
    const f = fold(
      [{ itemId: "late", kind: "agentMessage", status: "completed", revision: 1, turnId: "late", recordedAt: new Date(T0 + 9 * MIN).toISOString() }],
      {},
      {
        goal: { objective: "Ship", status: "complete", percentComplete: 100 },
        goalSeen: true,
        goalSince: T0,
        goalStatusAt: T0 + 8 * MIN,
        goalPauses: [{ from: T0 + 8 * MIN, to: null }],
      },
    );
    const summary = summarizeGoal(f)!;
    expect(summary).toMatchObject({ tone: "done", endedAt: T0 + 8 * MIN, pausedMs: 0, turns: 0 });
    expect(goalElapsed(summary, T0 + 60 * MIN)).toBe(8 * MIN);
  });
});

describe("goal cost", () => {
  const costs: Record<string, CostOfTurn | null> = {
    a: { cost: 0.5, currency: "USD", complete: true },
    b: { cost: 0.25, currency: null, complete: false },
    c: null,
    credits: { cost: 30, currency: "credits", complete: true },
    none: { cost: 0, currency: null, complete: false, priced: false },
  };
  it.each([
    [["a"], { cost: 0.5, currency: "USD", complete: true }],
    [["a", "b", "c"], { cost: 0.75, currency: "USD", complete: false }],
    [["c"], null],
    [[], null],
    // amounts in another currency are never added in
    [["a", "credits"], { cost: 0.5, currency: "USD", complete: false }],
    // a turn whose calls have no listed price adds nothing but makes the sum a lower bound
    [["none"], null],
    [["none", "a"], { cost: 0.5, currency: "USD", complete: false }],
  ])("%j", (ids, expected) => {
    expect(goalCost(ids, (id) => costs[id] ?? null)).toEqual(expected);
  });
});

describe("texts", () => {
  it("prompt", () => {
    expect(createGoalPrompt("  Ship it ")).toBe("Create a goal with your create_goal tool. Objective: Ship it\nThen work toward it until it is complete.");
  });
  it.each([
    ["", "/goal "],
    ["  ", "/goal "],
    ["fix the tests", "/goal fix the tests"],
    ["/GOAL pause", "/GOAL pause"],
    ["/goals later", "/goal /goals later"],
  ])("composer %j → %j", (typed, text) => {
    expect(goalComposerText(typed)).toBe(text);
  });
});
