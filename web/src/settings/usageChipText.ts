// The sidebar's usage chip: which provider it reads and what it says.

import type { ProviderId } from "../api/types";
import { formatClockTime } from "../format/format";
import type { ProviderStatus } from "../store/state";
import { allowanceOf, observedText } from "./providerText";

const shortNames: Partial<Record<ProviderId, string>> = { codex: "ChatGPT", antigravity: "Google", muse: "Muse" };

export function chipShortName(provider: ProviderId): string {
  return shortNames[provider] ?? "OpenRouter";
}

export interface ChipText {
  text: string;
  tooltip: string;
}

export function usageChipText(provider: ProviderId, status: ProviderStatus | undefined, now: number): ChipText {
  const allowance = allowanceOf(status);
  const windows = allowance?.windows ?? [];
  if (windows.length > 0) {
    const short = chipShortName(provider);
    const text = `${short} ${windows
      .slice(0, 2)
      .map((w) => `${w.label} ${Math.round(w.usedPercent)}%`)
      .join(" · ")}`;
    let tooltip = windows
      .map((w) => `${w.label}: ${Math.round(w.usedPercent)}% used${w.resetsAtMs !== null ? `, resets ${formatClockTime(w.resetsAtMs, now)}` : ""}`)
      .join(". ");
    if (allowance?.observedAtMs != null) tooltip += `. ${observedText(allowance.observedAtMs, now)}.`;
    return { text, tooltip };
  }
  if (provider === "openrouter") return { text: "OpenRouter API usage", tooltip: "API usage is unavailable here; OpenRouter usage is billed separately." };
  if (provider === "quorvex") return { text: "Quorvex credits", tooltip: "Your Quorvex credit balance is shown in Settings." };
  return {
    text: `${chipShortName(provider)} usage unavailable`,
    tooltip: "Subscription allowance unavailable. Refresh after a successful request.",
  };
}
