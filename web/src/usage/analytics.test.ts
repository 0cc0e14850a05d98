import { describe, expect, it } from "vitest";
import type { ModelCost, ModelEntry } from "../catalog/catalog";
import { modelEntry, price } from "../catalog/testing";
import { emptyFold, foldEvents } from "../fold/fold";
import type { ModelCall, ThreadFold, ThreadItem, Turn } from "../fold/types";
import {
  cachedInputOf,
  contextBreakdown,
  contextUsageOf,
  lastTurnSpeed,
  liveStreamRate,
  summarizeUsage,
  threadUsage,
  timingLabel,
  tokensLabel,
  turnCost,
  turnSpeed,
  turnSpeeds,
} from "./analytics";

function call(partial: Partial<ModelCall>): ModelCall {
  return {
    turnId: "t1",
    modelId: "m",
    promptTokens: 0,
    outputTokens: 0,
    inputTokens: 0,
    cachedTokens: 0,
    cacheReadTokens: 0,
    cacheWriteTokens: 0,
    reasoningTokens: 0,
    durationMs: null,
    ...partial,
  };
}

function fold(options: {
  calls?: Partial<ModelCall>[];
  items?: Array<Partial<ThreadItem> & { kind: string }>;
  turns?: Turn[];
  active?: string | null;
  contextUsage?: ThreadFold["meta"]["contextUsage"];
  tokenTotals?: ThreadFold["meta"]["tokenTotals"];
}): ThreadFold {
  const f = emptyFold();
  const calls: Record<string, ModelCall> = {};
  (options.calls ?? []).forEach((c, i) => (calls[`k${i}`] = call(c)));
  const items: Record<string, ThreadItem> = {};
  const order: string[] = [];
  (options.items ?? []).forEach((item, i) => {
    const itemId = item.itemId ?? `i${i}`;
    items[itemId] = { status: "completed", revision: 1, ...item, itemId } as ThreadItem;
    order.push(itemId);
  });
  const turns: Record<string, Turn> = {};
  for (const t of options.turns ?? []) turns[t.turnId] = t;
  return {
    ...f,
    items,
    order,
    turns,
    activeTurnId: options.active ?? null,
    meta: {
      ...f.meta,
      calls,
      contextUsage: options.contextUsage ?? null,
      tokenTotals: options.tokenTotals ?? null,
    },
  };
}

const model = (modelId: string, cost: ModelCost | null, contextLimit: number | null = null): ModelEntry =>
  modelEntry(modelId, { cost, contextLimit });

describe("context use", () => {
  it("takes the server's figure when there is one, else the last call against its model's limit", () => {
    const reported = { usedTokens: 10, windowTokens: 100, pressure: "warning" };
    expect(contextUsageOf(fold({ contextUsage: reported, calls: [{ promptTokens: 999 }] }), [])).toBe(reported);
    expect(contextUsageOf(fold({}), [])).toBeNull();
    expect(contextBreakdown(fold({}), [])).toBeNull();
    const f = fold({ calls: [{ promptTokens: 5 }, { promptTokens: 700, outputTokens: 50 }] });
    expect(contextUsageOf(f, [model("m", null, 1000)])).toEqual({ usedTokens: 750, windowTokens: 1000, pressure: "normal" });
    expect(contextUsageOf(f, [])).toEqual({ usedTokens: 750, pressure: "normal" });
  });

  it.each([
    // estimates above the used figure are scaled down and leave no system slice
    {
      name: "scaled",
      used: 600,
      items: [
        { kind: "userMessage", text: "x".repeat(3200) },
        { kind: "agentMessage", text: "y".repeat(1600) },
      ],
      slices: { prompts: 400, replies: 200 },
    },
    // estimates below it keep their values and the rest is the system prompt
    {
      name: "system remainder",
      used: 1000,
      items: [{ kind: "userMessage", displayText: "z".repeat(400), text: "ignored".repeat(900) }],
      slices: { prompts: 100, system: 900 },
    },
    // a finished compaction starts the count again with its summary
    {
      name: "after compaction",
      used: 10_000,
      items: [
        { kind: "userMessage", text: "x".repeat(40_000) },
        { kind: "compaction", outcome: "compacted", tokensAfter: 3000 },
        { kind: "toolCall", args: "a".repeat(40), visibleOutput: "b".repeat(40) },
        { kind: "reminderChild", text: "h".repeat(4000) },
        { kind: "agentMessage", text: "r".repeat(400), retracted: true },
      ],
      slices: { tools: 20, summary: 3000, system: 6980 },
    },
  ])("slices: $name", ({ used, items, slices }) => {
    const b = contextBreakdown(fold({ items, contextUsage: { usedTokens: used, windowTokens: 20_000, pressure: "normal" } }), []);
    expect(Object.fromEntries(b!.slices.map((s) => [s.key, s.tokens]))).toEqual(slices);
    expect(b!.free).toBe(20_000 - used);
  });
});

describe("generation speed", () => {
  it.each([
    { name: "small outputs do not count", calls: [{ outputTokens: 8, durationMs: 5000 }, { outputTokens: 8, durationMs: 5000 }], rate: null },
    { name: "under 100 ms", calls: [{ outputTokens: 500, durationMs: 90 }], rate: null },
    { name: "over a second", calls: [{ outputTokens: 500, durationMs: 1000 }], rate: 500 },
    { name: "untimed calls are left out", calls: [{ outputTokens: 500, durationMs: 1000 }, { outputTokens: 900, durationMs: null }], rate: 500 },
  ])("turnSpeed: $name", ({ calls, rate }) => {
    expect(turnSpeed(fold({ calls }), "t1")?.tokensPerSecond ?? null).toBe(rate);
  });

  it("lastTurnSpeed skips the active turn and turns without a speed", () => {
    const f = fold({
      active: "t3",
      calls: [
        { turnId: "t1", outputTokens: 200, durationMs: 1000 },
        { turnId: "t2", outputTokens: 5, durationMs: 1000 },
        { turnId: "t3", outputTokens: 900, durationMs: 1000 },
      ],
    });
    expect(lastTurnSpeed(f)).toEqual({ tokensPerSecond: 200, outputTokens: 200, generationMs: 1000 });
  });

  it("the speeds follow the fold as calls arrive and the running turn finishes", () => {
    const usage = (turnId: string, outputTokens: number) => ({
      method: "session/tokenUsage",
      params: { turnId, usage: { inputTokens: 10, outputTokens }, durationMs: 1000 },
    });
    let f = foldEvents(emptyFold(), [{ method: "turn/started", params: { turnId: "t1" } }, usage("t1", 100)]);
    f = foldEvents(f, [{ method: "turn/completed", params: { turnId: "t1" } }, { method: "turn/started", params: { turnId: "t2" } }, usage("t2", 300)]);
    expect(lastTurnSpeed(f)?.tokensPerSecond).toBe(100);
    expect([...turnSpeeds(f).keys()]).toEqual(["t1"]);
    // A streamed delta makes a new fold with the same calls: the same figures.
    const streamed = foldEvents(f, [{ method: "item/delta", params: { itemId: "a", turnId: "t2", delta: "word" }, at: 1 }]);
    expect(lastTurnSpeed(streamed)).toBe(lastTurnSpeed(f));
    f = foldEvents(streamed, [usage("t2", 200), { method: "turn/completed", params: { turnId: "t2" } }]);
    expect(lastTurnSpeed(f)?.tokensPerSecond).toBe(250);
    expect([...turnSpeeds(f)].map(([id, s]) => [id, s.outputTokens])).toEqual([["t1", 100], ["t2", 500]]);
    // The earlier fold still reads as it did.
    expect(lastTurnSpeed(streamed)?.tokensPerSecond).toBe(100);
  });

  it.each([
    { chars: 2000, span: 400, rate: null },
    { chars: 2000, span: 1000, rate: 500 },
    { chars: 40, span: 1000, rate: null },
  ])("liveStreamRate of $chars characters over $span ms", ({ chars, span, rate }) => {
    expect(liveStreamRate({ turnId: "t", stream: { chars, startAt: 1000, lastAt: 1000 + span } })).toBe(rate);
  });
});

describe("cost at API rates", () => {
  const models = [
    model("usd", price(2, 10, 0.5)),
    model("cr", price(100, 300, 100, "credits")),
    model("free", null),
  ];

  it.each([
    // cache reads win over cached tokens; absent reads fall back to the cached count
    { name: "cached tokens", c: { promptTokens: 1000, cachedTokens: 400 }, cost: (600 * 2 + 400 * 0.5) / 1e6 },
    { name: "cache reads", c: { promptTokens: 1000, cachedTokens: 400, cacheReadTokens: 100 }, cost: (900 * 2 + 100 * 0.5) / 1e6 },
    { name: "reads above the prompt", c: { promptTokens: 100, cacheReadTokens: 500 }, cost: (100 * 0.5) / 1e6 },
    { name: "output and reasoning", c: { outputTokens: 1000, reasoningTokens: 900 }, cost: (1000 * 10) / 1e6 },
  ])("per call: $name", ({ c, cost }) => {
    const t = turnCost(fold({ calls: [{ modelId: "usd", ...c }] }), "t1", models)!;
    expect(t.cost).toBeCloseTo(cost, 12);
    expect(t.complete).toBe(true);
  });

  it("cachedInputOf is clamped to the prompt", () => {
    expect(cachedInputOf(call({ promptTokens: 1000, cachedTokens: 400 }))).toBe(400);
    expect(cachedInputOf(call({ promptTokens: 10, cacheReadTokens: 50 }))).toBe(10);
  });

  it("per turn: an unpriced call makes the cost a floor; a turn without calls has none", () => {
    const f = fold({
      calls: [
        { turnId: "a", modelId: "usd", promptTokens: 1_000_000 },
        { turnId: "a", modelId: "free", promptTokens: 5 },
        { turnId: "b", modelId: "free", promptTokens: 5 },
      ],
    });
    expect(turnCost(f, "a", models)).toMatchObject({ cost: 2, currency: "USD", complete: false, promptTokens: 1_000_005 });
    expect(turnCost(f, "b", models)).toMatchObject({ cost: 0, currency: null, complete: false, costs: [] });
    expect(turnCost(f, "none", models)).toBeNull();
  });

  it("keeps credits and dollars apart in a turn and in the thread", () => {
    const f = fold({
      calls: [
        { turnId: "a", modelId: "usd", outputTokens: 100_000 },
        { turnId: "a", modelId: "cr", outputTokens: 10_000 },
        { turnId: "b", modelId: "usd", outputTokens: 100_000 },
      ],
    });
    expect(turnCost(f, "a", models)!.costs).toEqual([
      { currency: "USD", amount: 1 },
      { currency: "credits", amount: 3 },
    ]);
    const usage = threadUsage(f, models);
    expect(usage.costs).toEqual([
      { currency: "USD", amount: 2 },
      { currency: "credits", amount: 3 },
    ]);
    expect([usage.cost, usage.currency, usage.costComplete]).toEqual([2, "USD", true]);
    expect(usage.models.find((m) => m.modelId === "cr")).toMatchObject({ cost: 3, currency: "credits" });
  });

  it("a thread whose only model has no price has a null cost", () => {
    const usage = threadUsage(fold({ calls: [{ modelId: "free", promptTokens: 10 }, { modelId: null }] }), models);
    expect([usage.cost, usage.costComplete, usage.models.map((m) => m.modelId)]).toEqual([null, false, ["free", "unknown"]]);
    expect(threadUsage(fold({}), models).costComplete).toBe(true);
  });
});

describe("thread usage", () => {
  it("counts lines, tools, subagents, compactions and finished turns", () => {
    const f = fold({
      calls: [{ promptTokens: 1000, cachedTokens: 250, durationMs: 300 }, { promptTokens: 1000, durationMs: null }],
      items: [
        { kind: "toolCall", tool: "edit", args: "x".repeat(8), path: "a.ts" },
        { kind: "toolCall", tool: "edit", args: "x".repeat(8), path: "a.ts" },
        { kind: "toolCall", args: "x".repeat(400) },
        { kind: "subagent", role: "reviewer", usage: { inputTokens: 30, outputTokens: 12 } },
        { kind: "subagent", objective: "no usage" },
        { kind: "compaction", status: "inProgress" },
        { kind: "compaction", trigger: "auto", outcome: "failed", tokensBefore: 9000 },
      ],
      turns: [
        { turnId: "t1", terminal: "completed", durationMs: 1000, firstTokenMs: 100 },
        { turnId: "t2", terminal: "failed", firstTokenMs: 300 },
        { turnId: "t3" },
      ],
    });
    const linesOf = (item: ThreadItem) =>
      item.tool === "edit" ? { path: item.path as string, added: 3, removed: 1 } : null;
    const u = threadUsage(f, [], linesOf);
    expect(u.lines).toEqual({ added: 6, removed: 2, files: 1 });
    expect(u.tools).toEqual([
      { tool: "tool", calls: 1, tokens: 100 },
      { tool: "edit", calls: 2, tokens: 4 },
    ]);
    expect(u.subagents).toEqual([{ itemId: "i3", label: "reviewer", tokens: 42 }]);
    expect(u.compactions).toEqual([{ itemId: "i6", trigger: "auto", outcome: "failed", before: 9000, after: null }]);
    expect([u.turns, u.workedMs, u.firstTokenMs, u.modelMs, u.cacheHit]).toEqual([2, 1000, 200, 300, 0.125]);
  });
});

describe("session pills", () => {
  it("server totals above the calls make the summary partial and hide the cache hit", () => {
    const f = fold({
      calls: [{ promptTokens: 20_000, cachedTokens: 10_000, outputTokens: 300 }],
      tokenTotals: { promptTokens: 50_000, outputTokens: 300, totalTokens: 50_300 },
    });
    const s = summarizeUsage(f);
    expect([s.partial, s.totalsComplete, s.promptTokens]).toEqual([true, true, 50_000]);
    expect(tokensLabel(s)).toBe("50.3K tok");
  });

  it.each([
    { turns: 1, calls: [{ promptTokens: 400, cachedTokens: 100, outputTokens: 100, durationMs: 1000 }], flag: false, timing: "1 turn · 1 step · 100 tok/s", tokens: "500 tok · Cache hit 25%" },
    { turns: 2, calls: [{ promptTokens: 12_000, cachedTokens: 3000, outputTokens: 300 }, {}], flag: true, timing: "Partial · 2 turns · 2 steps", tokens: "12.3K+ tok" },
  ])("labels for $turns turns", ({ turns, calls, flag, timing, tokens }) => {
    const f = fold({ calls, turns: Array.from({ length: turns }, (_, i) => ({ turnId: `t${i}` })) });
    const s = summarizeUsage(f, flag);
    expect(timingLabel(s)).toBe(timing);
    expect(tokensLabel(s)).toBe(tokens);
  });
});
