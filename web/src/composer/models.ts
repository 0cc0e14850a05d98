// Model facts for the pickers: labels and the facts line, the effort levels and the Muse
// permission modes, and what the pickers show as current. Free models and their price groups come
// from the handoff module. Pure.

import type { ApprovalMode, ProviderId, ReasoningEffort } from "../api/types";
import { providerOfSession, type ModelEntry } from "../catalog/catalog";
import { formatCompactNumber } from "../format/format";
import type { AppState } from "../store/state";

export { groupModelsByPrice, isFreeModel } from "../attention/handoff";

/** A model id without a trailing "-contributor"; "Default model" for none. */
export function modelLabel(modelId: string | null | undefined): string {
  if (!modelId) return "Default model";
  return modelId.replace(/-contributor$/i, "");
}

export function displayLabelOf(model: Pick<ModelEntry, "modelId" | "displayLabel">): string {
  return model.displayLabel || modelLabel(model.modelId);
}

export function isContributorModel(model: Pick<ModelEntry, "modelId" | "contributor">): boolean {
  return model.contributor || model.modelId.toLowerCase().includes("contributor");
}

const priceFormat = new Intl.NumberFormat(undefined, { maximumFractionDigits: 4 });

function price(amount: number, currency: string | null): string {
  const n = priceFormat.format(amount);
  if (currency === "USD") return `$${n}`;
  if (currency === "credits") return `${n} credits`;
  return n;
}

/** "<n> token context · <in> in · <out> out / 1M tokens", or null when nothing is known. */
export function modelFacts(model: Pick<ModelEntry, "contextLimit" | "cost">): string | null {
  const parts: string[] = [];
  if (model.contextLimit !== null && model.contextLimit > 0) parts.push(`${formatCompactNumber(model.contextLimit)} token context`);
  const cost = model.cost;
  if (cost !== null) {
    if (cost.image !== undefined) parts.push(`from ${price(cost.image, cost.currency)} / ${cost.imageUnit || "image"}`);
    else parts.push(`${price(cost.input, cost.currency)} in · ${price(cost.output, cost.currency)} out / 1M tokens`);
  }
  return parts.length === 0 ? null : parts.join(" · ");
}

/** Model ids filtered by a search query over label and id. */
export function matchModels(models: readonly ModelEntry[], query: string): ModelEntry[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [...models];
  return models.filter((m) => `${m.displayLabel} ${m.modelId}`.toLowerCase().includes(q));
}

export interface EffortLevel {
  value: ReasoningEffort;
  label: string;
  description: string;
}

/** The slider's order, positions 0 to 6. */
export const effortLevels: readonly EffortLevel[] = [
  { value: "none", label: "Off", description: "Answers right away, without reasoning" },
  { value: "minimal", label: "Minimal", description: "A quick think before answering" },
  { value: "low", label: "Low", description: "Light reasoning for simple changes" },
  { value: "medium", label: "Medium", description: "Balanced speed and depth" },
  { value: "high", label: "High", description: "Thinks harder problems through" },
  { value: "xhigh", label: "Extra high", description: "Deep reasoning for tricky work" },
  { value: "max", label: "Max", description: "The slowest and most thorough" },
];

export const MEDIUM_POSITION = 3;

export function effortPosition(effort: ReasoningEffort | null): number | null {
  const index = effortLevels.findIndex((l) => l.value === effort);
  return index < 0 ? null : index;
}

export interface PermissionMode {
  value: ApprovalMode;
  label: string;
  description: string;
}

export const musePermissionModes: readonly PermissionMode[] = [
  { value: "onRequest", label: "Ask first", description: "Muse asks before anything that needs approval." },
  { value: "promptUnmatched", label: "Ask for unlisted", description: "Commands your rules allow just run; anything else asks." },
  { value: "denyUnmatched", label: "Deny unlisted", description: "Commands your rules allow just run; anything else is refused." },
  { value: "allowAll", label: "Full access", description: "Every tool runs without asking. Only for sandboxes." },
];

// ---------------------------------------------------------------------------------------------
// What the pickers show as current

/** The thread's provider, or the preferred one without a thread. */
export function currentProvider(state: AppState, sessionId: string | null): ProviderId {
  return sessionId ? providerOfSession(sessionId) : state.prefs.provider;
}

export function currentEffort(state: AppState, provider: ProviderId): ReasoningEffort | null {
  const { providerEfforts, provider: preferred, effort } = state.prefs;
  if (Object.prototype.hasOwnProperty.call(providerEfforts, provider)) return providerEfforts[provider] ?? null;
  return provider === preferred ? effort : null;
}

export function currentMode(state: AppState, sessionId: string | null): ApprovalMode {
  const folded = sessionId ? state.threads[sessionId]?.fold.meta.approvalMode : null;
  return (folded as ApprovalMode | null | undefined) ?? state.prefs.defaultMode;
}

export function currentModelId(state: AppState, sessionId: string | null): string | null {
  if (sessionId) return state.threads[sessionId]?.fold.meta.modelId ?? state.sessions[sessionId]?.modelId ?? null;
  return state.prefs.defaultModelId ?? state.models.find((m) => m.isDefault)?.modelId ?? null;
}
