// The texts of the telemetry popovers, from a thread's usage summary.

import { formatDuration, formatThousands, formatTokenRateShort } from "../format/format";
import type { UsageSummary } from "../usage/analytics";

/** The parts of a usage summary the popovers read. */
export type TelemetrySummary = Omit<UsageSummary, "turns" | "promptTokens" | "models">;

export interface PopoverText {
  headline: string;
  note: string;
  rows: Array<{ label: string; value: string; indent?: boolean }>;
}

export function timingPopover(s: TelemetrySummary): PopoverText {
  const note = s.partial
    ? "Partial history: timing, turns and steps cover the loaded calls only."
    : s.timedCalls === s.steps
      ? "Every model call reported how long it took."
      : "Some calls did not report how long they took.";
  return {
    headline: `${s.timedCalls === 0 ? "—" : formatDuration(s.durationMs)} of model time`,
    note,
    rows: [
      { label: "Steps", value: String(s.steps) },
      { label: "Request average", value: s.tokensPerSecond === null ? "—" : formatTokenRateShort(s.tokensPerSecond) },
      { label: "Timed", value: `${s.timedCalls} of ${s.steps} calls timed` },
    ],
  };
}

export function tokenPopover(s: TelemetrySummary): PopoverText {
  const note = s.partial
    ? s.totalsComplete
      ? "Session token totals are complete. Cache, reasoning and model details cover loaded calls only."
      : "Partial history: token counts and details cover loaded calls only."
    : "Exact counts over every model call in this thread.";
  const loaded = (label: string) => (s.partial ? `Loaded ${label.charAt(0).toLowerCase()}${label.slice(1)}` : label);
  const rows: PopoverText["rows"] = [{ label: "Output", value: formatThousands(s.outputTokens) }];
  if (s.reasoningTokens > 0) {
    rows.push({
      label: `${s.partial ? "loaded calls include" : "includes"} ${formatThousands(s.reasoningTokens)} reasoning`,
      value: "",
      indent: true,
    });
  }
  rows.push({ label: loaded("Uncached input"), value: formatThousands(s.uncachedTokens) });
  rows.push({ label: loaded("Cached input"), value: formatThousands(s.cachedTokens) });
  if (s.cacheWriteTokens > 0) rows.push({ label: loaded("Cache write"), value: formatThousands(s.cacheWriteTokens) });
  rows.push({ label: loaded("Cache hit"), value: s.cacheHitPct === null ? "—" : `${s.cacheHitPct}%` });
  return { headline: `${formatThousands(s.totalTokens)}${s.totalsComplete ? "" : "+"} tokens`, note, rows };
}
