// The choices the settings page offers, with their labels and hints.

import type { ApprovalMode, ProviderId, ReasoningEffort } from "../api/types";
import { effortLevels, musePermissionModes } from "../composer/models";
import type { CodeTheme } from "../prefs/prefs";
import type { SegmentedOption } from "../ui";

export type SettingsTab = "Connections" | "Defaults" | "Appearance" | "Notifications" | "Advanced";
export const settingsTabs: readonly SettingsTab[] = ["Connections", "Defaults", "Appearance", "Notifications", "Advanced"];

export const newThreadProviders: ReadonlyArray<{ id: ProviderId; label: string }> = [
  { id: "codex", label: "ChatGPT Pro" },
  { id: "muse", label: "Muse Code Pro" },
  { id: "antigravity", label: "Google AI Pro" },
  { id: "quorvex", label: "Quorvex" },
  { id: "openrouter", label: "OpenRouter" },
];

export const defaultsProviders: ReadonlyArray<{ id: ProviderId; label: string }> = [
  { id: "quorvex", label: "Quorvex" },
  { id: "antigravity", label: "Google AI Pro" },
  { id: "codex", label: "ChatGPT Pro" },
  { id: "muse", label: "Muse Code Pro" },
  { id: "openrouter", label: "OpenRouter" },
];

const effortOptions: ReadonlyArray<SegmentedOption<ReasoningEffort>> = effortLevels.map((l) => ({
  value: l.value,
  label: l.label,
  hint: l.description,
}));

/** The effort choices for a provider: Auto first, then its levels. */
export function effortChoices(provider: ProviderId): SegmentedOption<ReasoningEffort | null>[] {
  if (provider === "antigravity") {
    return [
      { value: null, label: "Auto", hint: "Use the selected model's thinking preset" },
      ...effortOptions.filter((o) => o.value === "low" || o.value === "medium" || o.value === "high"),
    ];
  }
  return [{ value: null, label: "Auto", hint: "The provider chooses the effort for each turn" }, ...effortOptions];
}

export const musePermissionOptions: ReadonlyArray<SegmentedOption<ApprovalMode>> = musePermissionModes.map((m) => ({
  value: m.value,
  label: m.label,
  hint: m.description,
}));

export const codexPermissionOptions: ReadonlyArray<SegmentedOption<ApprovalMode>> = [
  { value: "onRequest", label: "Workspace access", hint: "Ask only when Codex needs escalation" },
  { value: "promptUnmatched", label: "Ask before commands", hint: "Ask before commands that do not match policy" },
];

/** What the Codex control shows: "Ask before commands" only for that mode, else workspace access. */
export function codexShownMode(mode: ApprovalMode): ApprovalMode {
  return mode === "promptUnmatched" ? "promptUnmatched" : "onRequest";
}

export const codeThemeOptions: ReadonlyArray<SegmentedOption<CodeTheme>> = [
  { value: "varquel", label: "Ostravine" },
  { value: "ayu", label: "Ayu" },
  { value: "github", label: "GitHub" },
  { value: "vercel", label: "Vercel" },
  { value: "cursor", label: "Cursor" },
  { value: "catppuccin", label: "Catppuccin" },
];


export function armedThreadsLabel(n: number): string {
  return `${n} thread${n === 1 ? "" : "s"} answering on their own`;
}
