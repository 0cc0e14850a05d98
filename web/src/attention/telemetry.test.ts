import { describe, expect, it } from "vitest";
import { timingPopover, tokenPopover, type TelemetrySummary } from "./telemetry";

const base: TelemetrySummary = {
  partial: false,
  totalTokens: 12_345,
  totalsComplete: true,
  steps: 4,
  timedCalls: 4,
  durationMs: 65_000,
  tokensPerSecond: 42.25,
  outputTokens: 2_000,
  cachedTokens: 8_000,
  uncachedTokens: 2_345,
  cacheWriteTokens: 0,
  reasoningTokens: 0,
  cacheHitPct: 77,
};

describe("timing popover", () => {
  it.each([
    [base, "1m 5s of model time", "Every model call reported how long it took.", "4 of 4 calls timed"],
    [{ ...base, timedCalls: 3 }, "1m 5s of model time", "Some calls did not report how long they took.", "3 of 4 calls timed"],
    [{ ...base, timedCalls: 0, tokensPerSecond: null, partial: true }, "— of model time", "Partial history: timing, turns and steps cover the loaded calls only.", "0 of 4 calls timed"],
  ])("%#", (summary, headline, note, timed) => {
    const text = timingPopover(summary);
    expect([text.headline, text.note, text.rows[2].value]).toEqual([headline, note, timed]);
    expect(text.rows[1].value).toBe(summary.tokensPerSecond === null ? "—" : "42.3 tok/s");
  });
});

describe("token popover", () => {
  it("complete history: exact counts, no reasoning or cache-write rows at zero", () => {
    const text = tokenPopover(base);
    expect(text.headline).toBe("12,345 tokens");
    expect(text.note).toBe("Exact counts over every model call in this thread.");
    expect(text.rows.map((r) => [r.label, r.value])).toEqual([
      ["Output", "2,000"],
      ["Uncached input", "2,345"],
      ["Cached input", "8,000"],
      ["Cache hit", "77%"],
    ]);
  });

  it.each([
    [true, "Session token totals are complete. Cache, reasoning and model details cover loaded calls only.", "12,345 tokens"],
    [false, "Partial history: token counts and details cover loaded calls only.", "12,345+ tokens"],
  ])("partial, totals complete %s", (totalsComplete, note, headline) => {
    const text = tokenPopover({ ...base, partial: true, totalsComplete, reasoningTokens: 1_500, cacheWriteTokens: 10, cacheHitPct: null });
    expect([text.headline, text.note]).toEqual([headline, note]);
    expect(text.rows.map((r) => r.label)).toEqual([
      "Output",
      "loaded calls include 1,500 reasoning",
      "Loaded uncached input",
      "Loaded cached input",
      "Loaded cache write",
      "Loaded cache hit",
    ]);
    expect(text.rows.at(-1)?.value).toBe("—");
  });
});
