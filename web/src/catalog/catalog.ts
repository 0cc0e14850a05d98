// Providers, the built-in price table, what a model call costs, and the normalisers of the
// server's model list, model prices and title settings.

import type { ProviderId } from "../api/types";
import type { ModelCall } from "../fold/types";
import { asRecord } from "../fold/values";

export interface ProviderRow {
  id: ProviderId;
  name: string;
  detail: string;
}

/** The providers, in the order in which pickers and lists show them. */
export const providerCatalog: readonly ProviderRow[] = [
  { id: "codex", name: "ChatGPT Pro", detail: "Codex CLI · subscription" },
  { id: "muse", name: "Muse Code Pro", detail: "Muse CLI · subscription" },
  { id: "antigravity", name: "Google AI Pro", detail: "Antigravity CLI · subscription" },
  { id: "quorvex", name: "Quorvex", detail: "Managed access · prepaid credits" },
  { id: "openrouter", name: "OpenRouter", detail: "Your own API key · billed by OpenRouter" },
];

export const providerIds: readonly ProviderId[] = providerCatalog.map((p) => p.id);

export function isProviderId(value: unknown): value is ProviderId {
  return typeof value === "string" && (providerIds as readonly string[]).includes(value);
}

/** The provider of a thread: non-Muse session ids start with their provider id and a colon. */
export function providerOfSession(sessionId: string): ProviderId {
  for (const id of ["codex", "antigravity", "quorvex", "openrouter"] as const) {
    if (sessionId.startsWith(`${id}:`)) return id;
  }
  return "muse";
}

/**
 * The name of a provider's agent as the catalogue gives it: a command-line agent by its CLI
 * ("Codex CLI · subscription" names Codex), a hosted service by its own name.
 */
export function agentName(provider: ProviderId): string {
  const row = providerCatalog.find((p) => p.id === provider);
  if (!row) return "Muse";
  const cli = / CLI · /.exec(row.detail);
  return cli ? row.detail.slice(0, cli.index) : row.name;
}

/** The agent of the open thread (by its session id); Muse, whose threads are found outside, when none is open. */
export function agentInView(openThread: string | null | undefined): string {
  return agentName(providerOfSession(openThread ?? ""));
}

/** Price per 1,000,000 tokens. */
export interface ModelCost {
  input: number;
  output: number;
  cached: number;
  image?: number;
  imageUnit?: string;
  currency: string | null;
}

export interface ModelEntry {
  modelId: string;
  displayLabel: string;
  description: string | null;
  isDefault: boolean;
  isActive: boolean;
  contextLimit: number | null;
  outputLimit: number | null;
  cost: ModelCost | null;
  contributor: boolean;
  inputModalities?: string[];
  outputModalities?: string[];
}

export interface TitleSettings {
  enabled: boolean;
  modelId: string | null;
}

const usd = (input: number, output: number, cached: number): ModelCost => ({ input, output, cached, currency: "USD" });

/** Prices of the models whose prices the server may not send, in lookup order. */
export const priceTable: ReadonlyArray<readonly [string, ModelCost]> = [
  ["muse-spark-1.1", usd(1.25, 4.25, 0.15)],
  ["muse-spark-1.2", usd(1.25, 4.25, 0.15)],
  ["muse-spark-1.3", usd(1.25, 4.25, 0.15)],
  ["muse-spark-1.2-contributor", usd(0.1, 0.2, 0.002)],
  ["muse-spark-1.3-contributor", usd(0.1, 0.2, 0.002)],
];

const isContributorId = (id: string): boolean => id.toLowerCase().includes("contributor");

export function lookupPrice(modelId: string | null | undefined): ModelCost | null {
  if (!modelId) return null;
  const exact = priceTable.find(([id]) => id === modelId);
  if (exact) return exact[1];
  const contributor = isContributorId(modelId);
  for (const [id, cost] of priceTable) {
    if (isContributorId(id) !== contributor) continue;
    const stem = id.replace("-contributor", "").slice(0, 11);
    if (modelId.startsWith(stem)) return cost;
  }
  return null;
}

/** What one model call costs at the given prices; reasoning and cache writes are not priced apart. */
export function callCost(cost: ModelCost, call: Pick<ModelCall, "promptTokens" | "outputTokens"> & { cachedTokens?: number }): number {
  const prompt = call.promptTokens;
  const cached = Math.min(Math.max(call.cachedTokens ?? 0, 0), Math.max(prompt, 0));
  const uncached = Math.max(prompt - cached, 0);
  return (uncached * cost.input + cached * cost.cached + call.outputTokens * cost.output) / 1_000_000;
}

export function formatMoney(amount: number, currency: string | null = "USD"): string {
  const code = currency ?? "USD";
  const prefix = code === "USD" ? "$" : `${code} `;
  if (amount === 0) return `${prefix}0`;
  const digits = amount < 0.01 ? 4 : amount < 1 ? 3 : 2;
  return `${prefix}${amount.toFixed(digits)}`;
}

function priceField(value: unknown): number | undefined {
  let n: number;
  if (typeof value === "number") n = value;
  else if (typeof value === "string" && value.trim() !== "") n = Number(value);
  else return undefined;
  return Number.isFinite(n) ? n : undefined;
}

export function normalizeCost(value: unknown): ModelCost | null {
  const raw = asRecord(value);
  if (!raw) return null;
  const input = priceField(raw.input);
  const output = priceField(raw.output);
  if (input === undefined || output === undefined) return null;
  const cost: ModelCost = {
    input,
    output,
    cached: priceField(raw.cached) ?? input,
    currency: typeof raw.currency === "string" ? raw.currency : null,
  };
  const image = priceField(raw.image);
  if (image !== undefined) {
    cost.image = image;
    cost.imageUnit = typeof raw.imageUnit === "string" ? raw.imageUnit : "image";
  }
  return cost;
}

function textList(value: unknown): string[] | undefined {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : undefined;
}

export function normalizeModels(reply: unknown): ModelEntry[] {
  const r = asRecord(reply);
  const list = r && Array.isArray(r.models) ? r.models : Array.isArray(reply) ? reply : [];
  const out: ModelEntry[] = [];
  for (const element of list) {
    const m = asRecord(element);
    if (!m || typeof m.modelId !== "string" || m.modelId === "") continue;
    const modelId = m.modelId;
    const description = typeof m.description === "string" ? m.description : null;
    const entry: ModelEntry = {
      modelId,
      displayLabel: typeof m.displayLabel === "string" && m.displayLabel !== "" ? m.displayLabel : modelId,
      description,
      isDefault: m.isDefault === true,
      isActive: m.isActive === true,
      contextLimit: typeof m.contextLimit === "number" ? m.contextLimit : null,
      outputLimit: typeof m.outputLimit === "number" ? m.outputLimit : null,
      cost: normalizeCost(m.cost) ?? lookupPrice(modelId),
      contributor:
        isContributorId(modelId) || (description !== null && description.toLowerCase().includes("product improvement")),
    };
    const inputModalities = textList(m.inputModalities);
    if (inputModalities) entry.inputModalities = inputModalities;
    const outputModalities = textList(m.outputModalities);
    if (outputModalities) entry.outputModalities = outputModalities;
    out.push(entry);
  }
  return out;
}

export function normalizeTitleSettings(reply: unknown): TitleSettings {
  const r = asRecord(reply) ?? {};
  return {
    enabled: typeof r.enabled === "boolean" ? r.enabled : true,
    modelId: typeof r.modelId === "string" && r.modelId.trim() !== "" ? r.modelId : null,
  };
}
