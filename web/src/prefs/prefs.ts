// The user's preferences: 31 keys with defaults, each checked against its rule whenever a stored
// or server copy is read.

import type { ApprovalMode, ProviderId, ReasoningEffort } from "../api/types";
import { isProviderId } from "../catalog/catalog";
import { asRecord, isApprovalMode } from "../fold/values";

export const PREFS_STORAGE_KEY = "varquel.prefs.v1";

export type ImageProvider = "codex" | "quorvex" | "openrouter";
export type CodeTheme = "varquel" | "ayu" | "github" | "vercel" | "cursor" | "catppuccin";

export interface Preferences {
  continuations: Record<string, string>;
  provider: ProviderId;
  providerModels: Partial<Record<ProviderId, string | null>>;
  providerEfforts: Partial<Record<ProviderId, ReasoningEffort | null>>;
  providerModes: Partial<Record<ProviderId, ApprovalMode>>;
  imageProvider: ImageProvider;
  imageModelId: string | null;
  groupBy: "project" | "status";
  theme: "system" | "light" | "dark";
  codeTheme: CodeTheme;
  sidebarWidth: number;
  sidebarCollapsed: boolean;
  collapsedProjects: string[];
  openShelves: string[];
  collapsedCards: string[];
  hiddenCards: string[];
  dismissedTurnErrors: string[];
  notifications: boolean;
  lastSeen: Record<string, string>;
  baseline: string;
  defaultMode: ApprovalMode;
  defaultModelId: string | null;
  effort: ReasoningEffort | null;
  lastProject: string | null;
  contributorAck: boolean;
  autoUpdate: boolean;
  updatesPaused: boolean;
  zoom: number;
  filesOpen: boolean;
  filesWidth: number;
  showTelemetry: boolean;
}

export type PreferenceKey = keyof Preferences;
export type PreferencePatch = Partial<Preferences>;

export const effortLevels: readonly ReasoningEffort[] = ["none", "minimal", "low", "medium", "high", "xhigh", "max"];
export const zoomSteps: readonly number[] = [0.7, 0.8, 0.9, 1, 1.1, 1.2, 1.35, 1.5, 1.75, 2];
export const MAX_DISMISSED_TURN_ERRORS = 300;

/**
 * The change of preferences that makes `provider` the default one: the current defaults are kept
 * under the old provider, and the new provider's own saved defaults are taken.
 */
export function switchProvider(prefs: Preferences, provider: ProviderId): PreferencePatch {
  const old = prefs.provider;
  const providerModels = { ...prefs.providerModels, [old]: prefs.defaultModelId };
  const providerEfforts = { ...prefs.providerEfforts, [old]: prefs.effort };
  const providerModes = { ...prefs.providerModes, [old]: prefs.defaultMode };
  return {
    provider,
    providerModels,
    providerEfforts,
    providerModes,
    defaultModelId: providerModels[provider] ?? null,
    effort: providerEfforts[provider] ?? null,
    defaultMode: providerModes[provider] ?? "onRequest",
  };
}

export function isEffort(value: unknown): value is ReasoningEffort {
  return typeof value === "string" && (effortLevels as readonly string[]).includes(value);
}

export function defaultPreferences(baseline: string): Preferences {
  return {
    continuations: {},
    provider: "codex",
    providerModels: {},
    providerEfforts: {},
    providerModes: {},
    imageProvider: "codex",
    imageModelId: null,
    groupBy: "project",
    theme: "system",
    codeTheme: "varquel",
    sidebarWidth: 284,
    sidebarCollapsed: false,
    collapsedProjects: [],
    openShelves: [],
    collapsedCards: [],
    hiddenCards: [],
    dismissedTurnErrors: [],
    notifications: false,
    lastSeen: {},
    baseline,
    defaultMode: "onRequest",
    defaultModelId: null,
    effort: null,
    lastProject: null,
    contributorAck: false,
    autoUpdate: true,
    updatesPaused: false,
    zoom: 1,
    filesOpen: false,
    filesWidth: 480,
    showTelemetry: false,
  };
}

type Rule = (value: unknown) => boolean;

const oneOf =
  (...values: string[]): Rule =>
  (v) =>
    typeof v === "string" && values.includes(v);
const isBool: Rule = (v) => typeof v === "boolean";
const nullOrText: Rule = (v) => v === null || typeof v === "string";
const textList: Rule = (v) => Array.isArray(v) && v.every((e) => typeof e === "string");
const between =
  (lo: number, hi: number): Rule =>
  (v) =>
    typeof v === "number" && Number.isFinite(v) && v >= lo && v <= hi;
const perProvider =
  (valueRule: Rule): Rule =>
  (v) => {
    const r = asRecord(v);
    return r !== null && Object.entries(r).every(([k, x]) => isProviderId(k) && valueRule(x));
  };

/** The rule of every key; a key whose stored value fails its rule takes the fallback's value. */
export const preferenceRules: { readonly [K in PreferenceKey]: Rule } = {
  continuations: (v) => {
    const r = asRecord(v);
    return r !== null && Object.values(r).every((x) => typeof x === "string");
  },
  provider: isProviderId,
  providerModels: perProvider(nullOrText),
  providerEfforts: perProvider((x) => x === null || isEffort(x)),
  providerModes: perProvider(isApprovalMode),
  imageProvider: oneOf("codex", "quorvex", "openrouter"),
  imageModelId: nullOrText,
  groupBy: oneOf("project", "status"),
  theme: oneOf("system", "light", "dark"),
  codeTheme: oneOf("varquel", "ayu", "github", "vercel", "cursor", "catppuccin"),
  sidebarWidth: between(220, 480),
  sidebarCollapsed: isBool,
  collapsedProjects: textList,
  openShelves: textList,
  collapsedCards: textList,
  hiddenCards: textList,
  dismissedTurnErrors: textList,
  notifications: isBool,
  lastSeen: (v) => asRecord(v) !== null,
  baseline: (v) => typeof v === "string" && !Number.isNaN(Date.parse(v)),
  defaultMode: isApprovalMode,
  defaultModelId: nullOrText,
  effort: (v) => v === null || isEffort(v),
  lastProject: nullOrText,
  contributorAck: isBool,
  autoUpdate: isBool,
  updatesPaused: isBool,
  zoom: between(0.7, 2),
  filesOpen: isBool,
  filesWidth: between(320, 1200),
  showTelemetry: isBool,
};

export const preferenceKeys = Object.keys(preferenceRules) as PreferenceKey[];

/** A stored or server copy checked key by key against the fallback; unknown keys are dropped. */
export function sanitizePreferences(stored: unknown, fallback: Preferences): Preferences {
  const raw = asRecord(stored);
  if (!raw) return fallback;
  const value: Record<string, unknown> = { ...raw };
  if (value.effort === "ultra") value.effort = "max";
  const efforts = asRecord(value.providerEfforts);
  if (efforts) {
    value.providerEfforts = Object.fromEntries(
      Object.entries(efforts).map(([k, x]) => [k, x === "ultra" ? "max" : x]),
    );
  }
  const out = {} as Record<PreferenceKey, unknown>;
  for (const key of preferenceKeys) {
    out[key] = key in value && preferenceRules[key](value[key]) ? value[key] : fallback[key];
  }
  const dismissed = out.dismissedTurnErrors as string[];
  if (dismissed.length > MAX_DISMISSED_TURN_ERRORS) out.dismissedTurnErrors = dismissed.slice(-MAX_DISMISSED_TURN_ERRORS);
  return out as unknown as Preferences;
}

/** The patch's keys that are preferences, each passing its rule. */
export function sanitizePatch(patch: unknown): PreferencePatch {
  const raw = asRecord(patch);
  const out: Record<string, unknown> = {};
  if (!raw) return out as PreferencePatch;
  for (const key of preferenceKeys) {
    if (key in raw && preferenceRules[key](raw[key])) out[key] = raw[key];
  }
  return out as PreferencePatch;
}
