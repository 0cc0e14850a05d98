// The usage report: recorded model calls summed by day and model and by thread, with what they
// would cost at per-token list prices. Amounts are kept per currency: a model priced in credits
// and one priced in dollars are never added together.

export interface ModelCall {
  sessionId: string;
  at: number; // ms since the epoch
  modelId: string;
  promptTokens: number;
  cachedTokens: number;
  outputTokens: number;
  reasoningTokens: number;
  durationMs: number;
}

export interface SessionInfo {
  title: string | null;
  cwd: string | null;
}

export interface Price {
  input: number; // per million tokens
  output: number;
  cached: number;
  currency: string;
}

export interface CurrencyAmount {
  currency: string;
  cost: number;
  calls: number;
}

export interface Bucket {
  day: string;
  modelId: string;
  calls: number;
  promptTokens: number;
  cachedTokens: number;
  outputTokens: number;
  reasoningTokens: number;
  durationMs: number;
  cost: number | null;
  currency: string | null;
}

export interface ThreadModel {
  modelId: string;
  calls: number;
  promptTokens: number;
  outputTokens: number;
  cachedTokens: number;
  cost: number | null;
  currency: string | null;
}

export interface ThreadRow {
  sessionId: string;
  title: string | null;
  cwd: string | null;
  calls: number;
  promptTokens: number;
  outputTokens: number;
  cachedTokens: number;
  lastAt: string;
  modelIds: string[];
  models: ThreadModel[];
  costs: CurrencyAmount[];
}

export interface UsageReport {
  since: string;
  days: number;
  buckets: Bucket[];
  threads: ThreadRow[];
  totals: { calls: number; unpricedCalls: number; costs: CurrencyAmount[] };
}

export const DEFAULT_DAYS = 30;
export const MAX_DAYS = 90;

const DAY_MS = 86_400_000;

// Start of the range: midnight UTC of the first of `days` calendar days ending today.
export function rangeStart(days: number, now: number): number {
  const today = Math.floor(now / DAY_MS) * DAY_MS;
  return today - (days - 1) * DAY_MS;
}

const num = (v: number) => (Number.isFinite(v) && v > 0 ? v : 0);

// What one row of token counts costs at a price: uncached input, cached input and output, each at
// its own rate per million tokens; cached tokens are clamped to the prompt tokens.
export function callCost(prompt: number, cached: number, output: number, price: Price): number {
  const c = Math.min(Math.max(cached, 0), Math.max(prompt, 0));
  return ((Math.max(prompt, 0) - c) * price.input + c * price.cached + Math.max(output, 0) * price.output) / 1_000_000;
}

function addAmount(list: CurrencyAmount[], currency: string, cost: number, calls: number): void {
  const row = list.find((r) => r.currency === currency);
  if (row) {
    row.cost += cost;
    row.calls += calls;
  } else list.push({ currency, cost, calls });
}

export function buildUsageReport(
  calls: readonly ModelCall[],
  sessions: ReadonlyMap<string, SessionInfo>,
  priceOf: (modelId: string) => Price | null,
  days: number,
  now: number,
): UsageReport {
  const start = rangeStart(days, now);
  const prices = new Map<string, Price | null>();
  const price = (id: string) => {
    if (!prices.has(id)) prices.set(id, priceOf(id));
    return prices.get(id)!;
  };

  const buckets = new Map<string, Bucket>();
  const threads = new Map<string, ThreadRow & { last: number }>();
  const totals = { calls: 0, unpricedCalls: 0, costs: [] as CurrencyAmount[] };

  for (const call of calls) {
    if (!(call.at >= start) || call.at > now + DAY_MS) continue;
    const day = new Date(call.at).toISOString().slice(0, 10);
    const modelId = call.modelId || "";
    const p = price(modelId);
    const prompt = num(call.promptTokens);
    const cached = Math.min(num(call.cachedTokens), prompt);
    const output = num(call.outputTokens);
    const cost = p ? callCost(prompt, cached, output, p) : null;

    const key = `${day}\n${modelId}`;
    let b = buckets.get(key);
    if (!b) {
      b = { day, modelId, calls: 0, promptTokens: 0, cachedTokens: 0, outputTokens: 0, reasoningTokens: 0, durationMs: 0, cost: p ? 0 : null, currency: p ? p.currency : null };
      buckets.set(key, b);
    }
    b.calls++;
    b.promptTokens += prompt;
    b.cachedTokens += cached;
    b.outputTokens += output;
    b.reasoningTokens += num(call.reasoningTokens);
    b.durationMs += num(call.durationMs);
    if (cost !== null) b.cost! += cost;

    totals.calls++;
    if (p && cost !== null) addAmount(totals.costs, p.currency, cost, 1);
    else totals.unpricedCalls++;

    let t = threads.get(call.sessionId);
    if (!t) {
      const info = sessions.get(call.sessionId);
      t = { sessionId: call.sessionId, title: info?.title ?? null, cwd: info?.cwd ?? null, calls: 0, promptTokens: 0, outputTokens: 0, cachedTokens: 0, lastAt: "", last: -Infinity, modelIds: [], models: [], costs: [] };
      threads.set(call.sessionId, t);
    }
    t.calls++;
    t.promptTokens += prompt;
    t.outputTokens += output;
    t.cachedTokens += cached;
    if (call.at > t.last) t.last = call.at;
    let m = t.models.find((x) => x.modelId === modelId);
    if (!m) {
      m = { modelId, calls: 0, promptTokens: 0, outputTokens: 0, cachedTokens: 0, cost: p ? 0 : null, currency: p ? p.currency : null };
      t.models.push(m);
      t.modelIds.push(modelId);
    }
    m.calls++;
    m.promptTokens += prompt;
    m.outputTokens += output;
    m.cachedTokens += cached;
    if (cost !== null && p) {
      m.cost! += cost;
      addAmount(t.costs, p.currency, cost, 1);
    }
  }

  const bucketList = [...buckets.values()].sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : a.modelId < b.modelId ? -1 : a.modelId > b.modelId ? 1 : 0));
  const threadList = [...threads.values()]
    .sort((a, b) => b.last - a.last)
    .map(({ last, ...row }) => ({ ...row, lastAt: new Date(last).toISOString() }));
  return { since: new Date(start).toISOString(), days, buckets: bucketList, threads: threadList, totals };
}
