import { describe, expect, it } from "vitest";
import type { ModelEntry } from "../catalog/catalog";
import { modelEntry, price } from "../catalog/testing";
import { countOf } from "../format/format";
import { formatAmounts } from "./money";
import { buildUsageView, dayList, normalizeUsageReport, rangeText, usagePrice, type UsageBucket, type UsageThread } from "./usageView";

const NOW = Date.parse("2026-03-30T15:00:00Z");

function bucket(partial: Partial<UsageBucket>): UsageBucket {
  return { day: "2026-03-30", modelId: "m", calls: 1, promptTokens: 0, cachedTokens: 0, outputTokens: 0, reasoningTokens: 0, durationMs: 0, ...partial };
}

function thread(sessionId: string, partial: Partial<UsageThread> = {}): UsageThread {
  return { sessionId, title: null, cwd: null, calls: 1, promptTokens: 0, outputTokens: 0, cachedTokens: 0, lastAt: "", modelIds: [], ...partial };
}

const entry = (modelId: string, input: number, output: number, cached: number, currency: string | null): ModelEntry =>
  modelEntry(modelId, { cost: price(input, output, cached, currency) });

const models = [entry("usd", 2, 10, 0.5, null), entry("cr", 100, 200, 50, "credits")];

describe("dayList", () => {
  it.each([
    { since: "2026-03-01T00:00:00.000Z", count: 30, first: "2026-03-01", last: "2026-03-30" },
    { since: "2026-03-30", count: 1, first: "2026-03-30", last: "2026-03-30" },
    { since: "2026-03-31", count: 0 },
    { since: "2024-01-01", count: 401, first: "2024-01-01" },
    { since: "garbage", count: 0 },
  ])("from $since", ({ since, count, first, last }) => {
    const days = dayList(since, NOW);
    expect(days.length).toBe(count);
    if (first) expect(days[0]).toBe(first);
    if (last) expect(days[days.length - 1]).toBe(last);
  });

  it("rangeText", () => {
    expect([rangeText(1), rangeText(7), rangeText(90)]).toEqual(["24 hours", "7 days", "90 days"]);
  });
});

describe("buildUsageView", () => {
  it("prices buckets, saves by caching, and keeps credits and dollars apart", () => {
    const view = buildUsageView(
      {
        since: "2026-03-28",
        buckets: [
          bucket({ day: "2026-03-28", modelId: "usd", promptTokens: 1_000_000, cachedTokens: 400_000, outputTokens: 100_000, durationMs: 500 }),
          bucket({ day: "2026-03-29", modelId: "cr", calls: 2, outputTokens: 10_000 }),
          bucket({ day: "2026-03-29", modelId: "usd", outputTokens: 100_000 }),
          bucket({ day: "2026-03-29", modelId: "nobody-knows", calls: 5, promptTokens: 77 }),
          bucket({ day: "2026-01-01", modelId: "usd", outputTokens: 100_000 }),
        ],
        threads: [],
      },
      models,
      NOW,
    );
    // usd: 600k×2 + 400k×0.5 + 100k×10 = 2.4; then two more 1.0 buckets
    expect(view.costs).toEqual([
      { currency: "USD", amount: 4.4 },
      { currency: "credits", amount: 2 },
    ]);
    expect(view.cacheSaved).toEqual([
      { currency: "USD", amount: 0.6 },
      { currency: "credits", amount: 0 },
    ]);
    expect([view.calls, view.unpriced, view.modelMs, view.promptTokens]).toEqual([10, 5, 500, 1_000_077]);
    expect(view.models.map((m) => [m.modelId, m.price?.currency ?? null])).toEqual([
      ["usd", "USD"],
      ["cr", "credits"],
      ["nobody-knows", null],
    ]);
    // three columns; the January bucket counts in the totals only
    expect(view.days.map((d) => d.day)).toEqual(["2026-03-28", "2026-03-29", "2026-03-30"]);
    expect(view.days[1].costs).toEqual([
      { currency: "credits", amount: 2 },
      { currency: "USD", amount: 1 },
    ]);
    expect(view.days[1].byModel.map((m) => m.modelId)).toEqual(["cr", "usd", "nobody-knows"]);
    expect(view.days[2]).toEqual({ day: "2026-03-30", costs: [], byModel: [] });
  });

  it("all unpriced: no cost and nothing saved", () => {
    const view = buildUsageView({ since: "2026-03-30", buckets: [bucket({ modelId: "x", calls: 3, cachedTokens: 9 })], threads: [] }, [], NOW);
    expect([view.costs, view.cacheSaved, view.unpriced, view.currencies]).toEqual([[], [], 3, ["USD"]]);
    expect(view.models[0].price).toBeNull();
  });

  it("prices threads by their models, else their first model, and keeps the eight costliest", () => {
    const threads = [
      thread("split", { models: [{ modelId: "usd", calls: 1, promptTokens: 0, outputTokens: 100_000, cachedTokens: 0 }, { modelId: "cr", calls: 1, promptTokens: 0, outputTokens: 1000, cachedTokens: 0 }] }),
      thread("first-id", { modelIds: ["usd", "cr"], outputTokens: 50_000 }),
      thread("no-id", { outputTokens: 1_000_000 }),
      ...Array.from({ length: 8 }, (_, i) => thread(`t${i}`, { modelIds: ["usd"], outputTokens: 1000 * (i + 1) })),
    ];
    const view = buildUsageView({ since: "2026-03-30", buckets: [bucket({ modelId: "usd" })], threads }, models, NOW);
    expect(view.threads.map((t) => t.sessionId)).toEqual(["split", "first-id", "t7", "t6", "t5", "t4", "t3", "t2"]);
    expect(view.threads[0].costs).toEqual([
      { currency: "USD", amount: 1 },
      { currency: "credits", amount: 0.2 },
    ]);
    expect(view.threads[1].costs).toEqual([{ currency: "USD", amount: 0.5 }]);
  });

  it("falls back to the built-in prices", () => {
    expect(usagePrice("muse-spark-1.9", [])).toEqual({ input: 1.25, output: 4.25, cached: 0.15, currency: "USD" });
    expect(usagePrice("cr", models)?.currency).toBe("credits");
    expect(usagePrice("", [])).toBeNull();
  });
});

describe("normalizeUsageReport", () => {
  it("skips malformed rows and reads missing counts as zero", () => {
    const report = normalizeUsageReport({
      since: "2026-03-01T00:00:00Z",
      buckets: [{ day: "2026-03-02", modelId: "a", calls: 2 }, { modelId: "no-day" }, null],
      threads: [{ sessionId: "s", modelIds: ["a", 3], models: [{ modelId: "a", calls: 1 }] }, { title: "no id" }],
    });
    expect(report.buckets).toEqual([bucket({ day: "2026-03-02", modelId: "a", calls: 2 })]);
    expect(report.threads).toEqual([
      thread("s", { calls: 0, modelIds: ["a"], models: [{ modelId: "a", calls: 1, promptTokens: 0, outputTokens: 0, cachedTokens: 0 }] }),
    ]);
    expect(normalizeUsageReport("nonsense")).toEqual({ since: "", buckets: [], threads: [] });
  });
});

describe("usage texts", () => {
  it.each([
    [0, "0 calls"],
    [1, "1 call"],
    [2, "2 calls"],
  ])("%i calls read %j", (n, text) => expect(countOf(n, "call")).toBe(text));

  it.each([
    ["one currency", [{ currency: "USD", amount: 1.5 }], "$1.50"],
    ["a second currency at zero is left out", [{ currency: "USD", amount: 1.5 }, { currency: "credits", amount: 0 }], "$1.50"],
    ["a first currency at zero is left out", [{ currency: "USD", amount: 0 }, { currency: "credits", amount: 2 }], "credits 2.00"],
    ["two amounts", [{ currency: "USD", amount: 1.5 }, { currency: "credits", amount: 2 }], "$1.50 + credits 2.00"],
    ["all at zero: the first currency's zero", [{ currency: "credits", amount: 0 }, { currency: "USD", amount: 0 }], "credits 0"],
    ["none: the fallback's zero", [], "$0"],
  ])("%s", (_label, amounts, text) => expect(formatAmounts(amounts)).toBe(text));
});
