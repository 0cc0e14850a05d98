// The usage page's figures: the server's per-day usage report priced at per-token rates. Amounts
// in different currencies are kept apart: every total is a list of one amount per currency.

import { callCost, lookupPrice, type ModelEntry } from "../catalog/catalog";
import { asRecord } from "../fold/values";
import { addAmount, amountIn, currencyOf, type Amounts } from "./money";

export interface UsageBucket {
  day: string;
  modelId: string;
  calls: number;
  promptTokens: number;
  cachedTokens: number;
  outputTokens: number;
  reasoningTokens: number;
  durationMs: number;
}

export interface UsageThreadModel {
  modelId: string;
  calls: number;
  promptTokens: number;
  outputTokens: number;
  cachedTokens: number;
}

export interface UsageThread {
  sessionId: string;
  title: string | null;
  cwd: string | null;
  calls: number;
  promptTokens: number;
  outputTokens: number;
  cachedTokens: number;
  lastAt: string;
  modelIds: string[];
  models?: UsageThreadModel[];
}

export interface UsageReport {
  since: string;
  buckets: UsageBucket[];
  threads: UsageThread[];
}

export interface UsagePrice {
  input: number;
  output: number;
  cached: number;
  currency: string;
}

export interface UsageModelRow {
  modelId: string;
  calls: number;
  promptTokens: number;
  cachedTokens: number;
  outputTokens: number;
  reasoningTokens: number;
  cost: number;
  price: UsagePrice | null;
  contributor: boolean;
}

export interface UsageDay {
  day: string;
  costs: Amounts;
  byModel: Array<{ modelId: string; cost: number; currency: string }>;
}

export interface UsageThreadRow extends UsageThread {
  costs: Amounts;
}

export interface UsageView {
  calls: number;
  /** The total cost, one amount per currency in the order the currencies were first seen. */
  costs: Amounts;
  /** The currencies of the priced calls, "USD" first when there is none. */
  currencies: string[];
  promptTokens: number;
  cachedTokens: number;
  outputTokens: number;
  reasoningTokens: number;
  modelMs: number;
  cacheSaved: Amounts;
  unpriced: number;
  models: UsageModelRow[];
  days: UsageDay[];
  threads: UsageThreadRow[];
}

export const usageRanges: ReadonlyArray<{ days: number; label: string }> = [
  { days: 1, label: "24h" },
  { days: 7, label: "7d" },
  { days: 30, label: "30d" },
  { days: 90, label: "90d" },
];

export const DEFAULT_USAGE_DAYS = 30;
export const MAX_DAY_COLUMNS = 401;
export const COSTLIEST_THREADS = 8;

export const usagePalette: readonly string[] = [
  "var(--accent)",
  "color-mix(in oklch, var(--accent) 55%, var(--fg-muted))",
  "color-mix(in oklch, var(--accent) 30%, var(--fg-subtle))",
  "color-mix(in oklch, var(--ok) 70%, var(--fg-muted))",
  "color-mix(in oklch, var(--warn) 70%, var(--fg-muted))",
  "var(--fg-subtle)",
];

export function paletteColour(index: number): string {
  return usagePalette[index % usagePalette.length];
}

export function rangeText(days: number): string {
  return days === 1 ? "24 hours" : `${days} days`;
}

/** The price of a model: its catalogue entry's, else the built-in table's; null when neither has one. */
export function usagePrice(modelId: string, models: readonly ModelEntry[]): UsagePrice | null {
  const cost = models.find((m) => m.modelId === modelId)?.cost ?? lookupPrice(modelId);
  if (!cost) return null;
  return { input: cost.input, output: cost.output, cached: cost.cached, currency: currencyOf(cost.currency) };
}

export function bucketCost(
  row: { promptTokens: number; outputTokens: number; cachedTokens: number },
  price: UsagePrice | null,
): number {
  return price ? callCost(price, row) : 0;
}

const DAY_MS = 86_400_000;

/** Every UTC calendar day from the report's first day to today, at most MAX_DAY_COLUMNS of them. */
export function dayList(since: string, now: number): string[] {
  const first = Date.parse(`${since.slice(0, 10)}T00:00:00Z`);
  if (Number.isNaN(first)) return [];
  const today = Date.parse(`${new Date(now).toISOString().slice(0, 10)}T00:00:00Z`);
  const days: string[] = [];
  for (let t = first; t <= today && days.length < MAX_DAY_COLUMNS; t += DAY_MS) {
    days.push(new Date(t).toISOString().slice(0, 10));
  }
  return days;
}

/** Orders amount lists by their amount in each currency of the view in turn, largest first. */
function byAmounts(currencies: readonly string[]) {
  return (a: Amounts, b: Amounts): number => {
    for (const currency of currencies) {
      const d = amountIn(b, currency) - amountIn(a, currency);
      if (d !== 0) return d;
    }
    return 0;
  };
}

export function buildUsageView(report: UsageReport, models: readonly ModelEntry[], now: number = Date.now()): UsageView {
  const view: UsageView = {
    calls: 0,
    costs: [],
    currencies: [],
    promptTokens: 0,
    cachedTokens: 0,
    outputTokens: 0,
    reasoningTokens: 0,
    modelMs: 0,
    cacheSaved: [],
    unpriced: 0,
    models: [],
    days: [],
    threads: [],
  };
  const rows = new Map<string, UsageModelRow>();
  const days = new Map<string, UsageDay>();
  for (const bucket of report.buckets) {
    const price = usagePrice(bucket.modelId, models);
    const cost = bucketCost(bucket, price);
    if (price) {
      addAmount(view.costs, price.currency, cost);
      const cached = Math.min(Math.max(bucket.cachedTokens, 0), Math.max(bucket.promptTokens, 0));
      addAmount(view.cacheSaved, price.currency, (cached * (price.input - price.cached)) / 1_000_000);
    } else {
      view.unpriced += bucket.calls;
    }
    view.calls += bucket.calls;
    view.promptTokens += bucket.promptTokens;
    view.cachedTokens += bucket.cachedTokens;
    view.outputTokens += bucket.outputTokens;
    view.reasoningTokens += bucket.reasoningTokens;
    view.modelMs += bucket.durationMs;

    let row = rows.get(bucket.modelId);
    if (row === undefined) {
      row = {
        modelId: bucket.modelId,
        calls: 0,
        promptTokens: 0,
        cachedTokens: 0,
        outputTokens: 0,
        reasoningTokens: 0,
        cost: 0,
        price,
        contributor: bucket.modelId.toLowerCase().includes("contributor"),
      };
      rows.set(bucket.modelId, row);
    }
    row.calls += bucket.calls;
    row.promptTokens += bucket.promptTokens;
    row.cachedTokens += bucket.cachedTokens;
    row.outputTokens += bucket.outputTokens;
    row.reasoningTokens += bucket.reasoningTokens;
    row.cost += cost;

    let day = days.get(bucket.day);
    if (day === undefined) {
      day = { day: bucket.day, costs: [], byModel: [] };
      days.set(bucket.day, day);
    }
    if (price) addAmount(day.costs, price.currency, cost);
    const currency = price?.currency ?? "USD";
    const entry = day.byModel.find((m) => m.modelId === bucket.modelId);
    if (entry) entry.cost += cost;
    else day.byModel.push({ modelId: bucket.modelId, cost, currency });
  }
  view.currencies = view.costs.length > 0 ? view.costs.map((a) => a.currency) : ["USD"];
  const order = view.currencies;
  const rank = (price: UsagePrice | null) => (price ? order.indexOf(price.currency) : order.length);
  view.models = [...rows.values()].sort((a, b) => rank(a.price) - rank(b.price) || b.cost - a.cost || b.calls - a.calls);

  view.threads = report.threads
    .map((thread) => {
      const parts: UsageThreadModel[] = thread.models ?? [
        {
          modelId: thread.modelIds[0] ?? "",
          calls: thread.calls,
          promptTokens: thread.promptTokens,
          outputTokens: thread.outputTokens,
          cachedTokens: thread.cachedTokens,
        },
      ];
      const costs: Amounts = [];
      for (const part of parts) {
        const price = usagePrice(part.modelId, models);
        if (price) addAmount(costs, price.currency, bucketCost(part, price));
      }
      return { ...thread, costs };
    })
    .sort((a, b) => byAmounts(order)(a.costs, b.costs))
    .slice(0, COSTLIEST_THREADS);

  view.days = dayList(report.since, now).map((day) => days.get(day) ?? { day, costs: [], byModel: [] });
  return view;
}

// ---------------------------------------------------------------------------------------------
// Reading the server's reply

const n = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const t = (value: unknown): string | null => (typeof value === "string" ? value : null);

function threadModels(value: unknown): UsageThreadModel[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.flatMap((raw) => {
    const m = asRecord(raw);
    if (!m) return [];
    return [{ modelId: t(m.modelId) ?? "", calls: n(m.calls), promptTokens: n(m.promptTokens), outputTokens: n(m.outputTokens), cachedTokens: n(m.cachedTokens) }];
  });
}

/** The report as the page reads it; malformed rows are skipped and missing counts read as 0. */
export function normalizeUsageReport(reply: unknown): UsageReport {
  const r = asRecord(reply) ?? {};
  const buckets = (Array.isArray(r.buckets) ? r.buckets : []).flatMap((raw): UsageBucket[] => {
    const b = asRecord(raw);
    if (!b || typeof b.day !== "string") return [];
    return [
      {
        day: b.day.slice(0, 10),
        modelId: t(b.modelId) ?? "",
        calls: n(b.calls),
        promptTokens: n(b.promptTokens),
        cachedTokens: n(b.cachedTokens),
        outputTokens: n(b.outputTokens),
        reasoningTokens: n(b.reasoningTokens),
        durationMs: n(b.durationMs),
      },
    ];
  });
  const threads = (Array.isArray(r.threads) ? r.threads : []).flatMap((raw): UsageThread[] => {
    const th = asRecord(raw);
    if (!th || typeof th.sessionId !== "string") return [];
    const models = threadModels(th.models);
    return [
      {
        sessionId: th.sessionId,
        title: t(th.title),
        cwd: t(th.cwd),
        calls: n(th.calls),
        promptTokens: n(th.promptTokens),
        outputTokens: n(th.outputTokens),
        cachedTokens: n(th.cachedTokens),
        lastAt: t(th.lastAt) ?? "",
        modelIds: Array.isArray(th.modelIds) ? th.modelIds.filter((id): id is string => typeof id === "string") : [],
        ...(models ? { models } : {}),
      },
    ];
  });
  return { since: t(r.since) ?? "", buckets, threads };
}
