import { test } from "node:test";
import assert from "node:assert/strict";
import { buildUsageReport, callCost } from "../src/usage/report.ts";

const NOW = Date.parse("2026-03-10T15:00:00.000Z");
const at = (iso) => Date.parse(iso);
const call = (sessionId, iso, modelId, prompt, cached, output, extra = {}) => ({
  sessionId, at: at(iso), modelId, promptTokens: prompt, cachedTokens: cached, outputTokens: output,
  reasoningTokens: 0, durationMs: 0, ...extra,
});

// Dollars per million tokens for two API models, credits for a hosted one, nothing for "mystery".
const PRICES = {
  "gpt-x": { input: 2, output: 8, cached: 0.5, currency: "USD" },
  "claude-y": { input: 3, output: 15, cached: 3, currency: "USD" },
  "qv-fast": { input: 10, output: 20, cached: 10, currency: "credits" },
};
const priceOf = (id) => PRICES[id] ?? null;

const FIXTURE = [
  call("codex:a", "2026-03-10T09:00:00.000Z", "gpt-x", 1_000_000, 400_000, 100_000, { reasoningTokens: 50, durationMs: 1200 }),
  call("codex:a", "2026-03-10T10:00:00.000Z", "gpt-x", 500_000, 0, 0, { durationMs: 800 }),
  call("codex:a", "2026-03-09T23:59:59.999Z", "claude-y", 100_000, 200_000, 10_000), // cached > prompt: clamped
  call("quorvex:b", "2026-03-10T11:00:00.000Z", "qv-fast", 1_000_000, 0, 1_000_000),
  call("quorvex:b", "2026-03-08T11:00:00.000Z", "mystery", 5_000, 0, 5_000),
  call("codex:old", "2026-01-01T00:00:00.000Z", "gpt-x", 9_999_999, 0, 0), // outside 30 days
];
const SESSIONS = new Map([
  ["codex:a", { title: "Fix the parser", cwd: "/w/app" }],
  ["quorvex:b", { title: null, cwd: null }],
]);

test("usage report: buckets by UTC day and model, with list-price costs", () => {
  const r = buildUsageReport(FIXTURE, SESSIONS, priceOf, 30, NOW);
  assert.equal(r.since, "2026-02-09T00:00:00.000Z");
  assert.deepEqual(
    r.buckets.map((b) => [b.day, b.modelId, b.calls, b.promptTokens, b.cachedTokens, b.outputTokens, b.cost === null ? null : Number(b.cost.toFixed(9)), b.currency]),
    [
      ["2026-03-08", "mystery", 1, 5_000, 0, 5_000, null, null],
      // 100k prompt, all cached (clamped from 200k) at 3/M, plus 10k output at 15/M
      ["2026-03-09", "claude-y", 1, 100_000, 100_000, 10_000, 0.45, "USD"],
      // (600k x 2 + 400k x 0.5 + 100k x 8) / 1M = 2.2, plus 500k x 2 / 1M = 1
      ["2026-03-10", "gpt-x", 2, 1_500_000, 400_000, 100_000, 3.2, "USD"],
      ["2026-03-10", "qv-fast", 1, 1_000_000, 0, 1_000_000, 30, "credits"],
    ],
  );
  const gpt = r.buckets.find((b) => b.modelId === "gpt-x");
  assert.equal(gpt.durationMs, 2000);
  assert.equal(gpt.reasoningTokens, 50);
});

test("usage report: dollars and credits are summed apart; unpriced calls are counted, not guessed", () => {
  const r = buildUsageReport(FIXTURE, SESSIONS, priceOf, 30, NOW);
  assert.equal(r.totals.calls, 5);
  assert.equal(r.totals.unpricedCalls, 1);
  const byCur = Object.fromEntries(r.totals.costs.map((c) => [c.currency, [Number(c.cost.toFixed(6)), c.calls]]));
  assert.deepEqual(byCur, { USD: [3.65, 3], credits: [30, 1] }); // 2.2 + 1 (gpt-x) + 0.45 (claude-y)

  const b = r.threads.find((t) => t.sessionId === "quorvex:b");
  assert.deepEqual(b.costs, [{ currency: "credits", cost: 30, calls: 1 }]);
  assert.deepEqual(b.modelIds, ["qv-fast", "mystery"]);
  assert.equal(b.models.find((m) => m.modelId === "mystery").cost, null);
});

test("usage report: threads carry title, folder, totals and last call time, newest first", () => {
  const r = buildUsageReport(FIXTURE, SESSIONS, priceOf, 30, NOW);
  assert.deepEqual(r.threads.map((t) => [t.sessionId, t.title, t.cwd, t.calls, t.promptTokens, t.outputTokens, t.cachedTokens, t.lastAt]), [
    ["quorvex:b", null, null, 2, 1_005_000, 1_005_000, 0, "2026-03-10T11:00:00.000Z"],
    ["codex:a", "Fix the parser", "/w/app", 3, 1_600_000, 110_000, 500_000, "2026-03-10T10:00:00.000Z"],
  ]);
  assert.ok(!r.threads.some((t) => t.sessionId === "codex:old"));
});

test("usage report: the range is whole UTC days ending today", () => {
  const one = buildUsageReport(FIXTURE, SESSIONS, priceOf, 1, NOW);
  assert.equal(one.since, "2026-03-10T00:00:00.000Z");
  assert.deepEqual([...new Set(one.buckets.map((b) => b.day))], ["2026-03-10"]);
  const two = buildUsageReport(FIXTURE, SESSIONS, priceOf, 2, NOW);
  assert.deepEqual([...new Set(two.buckets.map((b) => b.day))], ["2026-03-09", "2026-03-10"]);
  const ninety = buildUsageReport(FIXTURE, SESSIONS, priceOf, 90, NOW);
  assert.equal(ninety.totals.calls, 6);
});

test("callCost clamps cached tokens and ignores negative counts", () => {
  const p = { input: 1, output: 2, cached: 0.1, currency: "USD" };
  assert.equal(callCost(1_000_000, 2_000_000, 0, p), 0.1);
  assert.equal(callCost(-5, -5, 1_000_000, p), 2);
});
