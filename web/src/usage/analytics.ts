// What one thread's transcript says about its use of models: how full the context window is and
// what fills it, generation speeds, what the thread and each turn would cost at per-token prices,
// and the totals behind the session pills. Pure functions of the fold and the model list.

import type { ModelCost, ModelEntry } from "../catalog/catalog";
import { hiddenItemKinds } from "../fold/fold";
import type { ContextUsage, ModelCall, ThreadFold, ThreadItem, Turn } from "../fold/types";
import { asRecord } from "../fold/values";
import { formatShortThousands, formatTokenRateShort } from "../format/format";
import { modelLabel } from "../thread/tools/approvalSubject";
import { addAmount, amountIn, currencyOf, type Amounts } from "./money";

export const CHARS_PER_TOKEN = 4;
/** A call counts towards a turn's speed only with more output than this. */
export const MIN_SPEED_OUTPUT_TOKENS = 10;
export const MIN_SPEED_MS = 100;
export const MIN_LIVE_SPAN_MS = 500;

export type SliceKey = "prompts" | "replies" | "tools" | "subagents" | "summary" | "system";

export const contextSliceLabels: Readonly<Record<SliceKey, string>> = {
  prompts: "Your messages",
  replies: "Muse's replies",
  tools: "Tool calls and results",
  subagents: "Subagent results",
  summary: "Compacted summary",
  system: "System prompt and tools",
};

export interface ContextSlice {
  key: SliceKey;
  label: string;
  tokens: number;
}

export interface ContextBreakdown {
  used: number;
  window: number | null;
  pressure: string;
  slices: ContextSlice[];
  free: number | null;
}

export interface TurnSpeed {
  tokensPerSecond: number;
  outputTokens: number;
  generationMs: number;
}

export interface TurnCost {
  /** The amount in `currency` (the first currency of a priced call). */
  cost: number;
  currency: string | null;
  /** One amount per currency: a turn that used models priced in two currencies has two. */
  costs: Amounts;
  complete: boolean;
  promptTokens: number;
  cachedTokens: number;
  outputTokens: number;
  reasoningTokens: number;
}

export interface ModelUsageRow {
  modelId: string;
  calls: number;
  promptTokens: number;
  outputTokens: number;
  cost: number | null;
  currency: string | null;
}

export interface ToolUsageRow {
  tool: string;
  calls: number;
  tokens: number;
}

export interface SubagentUsageRow {
  itemId: string;
  label: string;
  tokens: number;
}

export interface CompactionRow {
  itemId: string;
  trigger: string | null;
  outcome: string | null;
  before: number | null;
  after: number | null;
}

export interface ThreadUsage {
  calls: number;
  promptTokens: number;
  outputTokens: number;
  totalTokens: number;
  inputTokens: number;
  cachedTokens: number;
  cacheReadTokens: number;
  cacheWriteTokens: number;
  reasoningTokens: number;
  cacheHit: number | null;
  modelMs: number;
  models: ModelUsageRow[];
  /** The amount in `currency`, null when no call was priced. */
  cost: number | null;
  currency: string | null;
  /** The thread's cost, one amount per currency. */
  costs: Amounts;
  costComplete: boolean;
  lines: { added: number; removed: number; files: number };
  turns: number;
  workedMs: number;
  firstTokenMs: number | null;
  tools: ToolUsageRow[];
  subagents: SubagentUsageRow[];
  compactions: CompactionRow[];
}

export interface UsageSummary {
  partial: boolean;
  totalTokens: number;
  totalsComplete: boolean;
  turns: number;
  steps: number;
  timedCalls: number;
  durationMs: number;
  tokensPerSecond: number | null;
  promptTokens: number;
  outputTokens: number;
  cachedTokens: number;
  uncachedTokens: number;
  cacheWriteTokens: number;
  reasoningTokens: number;
  cacheHitPct: number | null;
  models: Array<{ modelId: string; name: string; calls: number; outputTokens: number }>;
}

/** The lines a tool call changed in one file, as the transcript's diff reader finds them. */
export interface ToolCallLines {
  path: string | null;
  added: number;
  removed: number;
}

export type ToolCallLinesOf = (item: ThreadItem) => ToolCallLines | null;

// ---------------------------------------------------------------------------------------------
// Small readers

export function estimateTokens(text: string | null | undefined): number {
  if (!text) return 0;
  return Math.ceil(text.length / CHARS_PER_TOKEN);
}

/** A value's text for estimating: a text as it is, anything else as its JSON. */
function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (value === undefined || value === null) return "";
  try {
    return JSON.stringify(value) ?? "";
  } catch {
    return "";
  }
}

const num = (value: unknown): number | null => (typeof value === "number" && Number.isFinite(value) ? value : null);
const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

export function cachedInputOf(call: ModelCall): number {
  return Math.min(call.promptTokens, call.cacheReadTokens !== 0 ? call.cacheReadTokens : call.cachedTokens);
}

function callsOf(fold: ThreadFold): ModelCall[] {
  return Object.values(fold.meta.calls);
}

function priceOf(models: readonly ModelEntry[], modelId: string | null): ModelCost | null {
  if (modelId === null) return null;
  return models.find((m) => m.modelId === modelId)?.cost ?? null;
}

/** What one call costs; cache reads are priced at the cached rate, cache writes and images not at all. */
export function pricedCallCost(call: ModelCall, price: ModelCost): number {
  const cached = cachedInputOf(call);
  return ((call.promptTokens - cached) * price.input + cached * price.cached + call.outputTokens * price.output) / 1_000_000;
}

// ---------------------------------------------------------------------------------------------
// Context

export function itemsSinceCompaction(fold: ThreadFold): { items: ThreadItem[]; summary: ThreadItem | null } {
  let start = 0;
  let summary: ThreadItem | null = null;
  fold.order.forEach((id, index) => {
    const item = fold.items[id];
    if (item?.kind === "compaction" && item.outcome === "compacted") {
      start = index + 1;
      summary = item;
    }
  });
  const items: ThreadItem[] = [];
  for (const id of fold.order.slice(start)) {
    const item = fold.items[id];
    if (item === undefined || hiddenItemKinds.has(item.kind) || item.retracted) continue;
    items.push(item);
  }
  return { items, summary };
}

export function contextUsageOf(fold: ThreadFold, models: readonly ModelEntry[]): ContextUsage | null {
  if (fold.meta.contextUsage) return fold.meta.contextUsage;
  const calls = callsOf(fold);
  const last = calls[calls.length - 1];
  if (last === undefined) return null;
  const modelId = last.modelId ?? fold.meta.modelId;
  const limit = modelId === null ? null : (models.find((m) => m.modelId === modelId)?.contextLimit ?? null);
  const usage: ContextUsage = { usedTokens: last.promptTokens + last.outputTokens, pressure: "normal" };
  if (limit !== null) usage.windowTokens = limit;
  return usage;
}

function subagentText(item: ThreadItem): string {
  const result = asRecord(item.result);
  return text(result?.summary) ?? text(result?.text) ?? textOf(item.objective);
}

export function contextBreakdown(fold: ThreadFold, models: readonly ModelEntry[]): ContextBreakdown | null {
  const usage = contextUsageOf(fold, models);
  if (usage === null) return null;
  const used = usage.usedTokens;
  const { items, summary } = itemsSinceCompaction(fold);
  const estimates: Record<Exclude<SliceKey, "system">, number> = { prompts: 0, replies: 0, tools: 0, subagents: 0, summary: 0 };
  for (const item of items) {
    switch (item.kind) {
      case "userMessage":
        estimates.prompts += estimateTokens(item.displayText ?? item.text);
        break;
      case "agentMessage":
        estimates.replies += estimateTokens(item.text);
        break;
      case "toolCall":
        estimates.tools += estimateTokens(textOf(item.args)) + estimateTokens(item.visibleOutput);
        break;
      case "userShell":
        estimates.tools += estimateTokens(textOf(item.commandText)) + estimateTokens(item.visibleOutput);
        break;
      case "subagent":
        estimates.subagents += estimateTokens(subagentText(item));
        break;
    }
  }
  estimates.summary = summary ? (num(summary.tokensAfter) ?? 0) : 0;
  const keys = ["prompts", "replies", "tools", "subagents", "summary"] as const;
  const estimated = keys.reduce((sum, key) => sum + estimates[key], 0);
  const scale = estimated > used && estimated > 0 ? used / estimated : 1;
  const slices: ContextSlice[] = [];
  let sliced = 0;
  for (const key of keys) {
    const tokens = Math.round(estimates[key] * scale);
    if (tokens > 0) {
      slices.push({ key, label: contextSliceLabels[key], tokens });
      sliced += tokens;
    }
  }
  if (used - sliced > 0) slices.push({ key: "system", label: contextSliceLabels.system, tokens: used - sliced });
  const window = usage.windowTokens ?? null;
  return {
    used,
    window,
    pressure: usage.pressure,
    slices,
    free: window === null ? null : Math.max(0, window - used),
  };
}

// ---------------------------------------------------------------------------------------------
// Speed

// The calls grouped by turn, made once per version of the fold's calls (a streamed delta leaves
// them as they are), so the speeds below cost the calls of the turns they read, not all of them.
interface CallsByTurn {
  /** Turn id → its calls, turns in the order of their first call. */
  byTurn: Map<string, ModelCall[]>;
  /** Turn ids from the one with the newest call back to the one whose last call is oldest. */
  newestFirst: string[];
  /** The speeds as last asked for, with the running turn they left out. */
  speeds: { activeTurnId: string | null; all: Map<string, TurnSpeed> | null; last: TurnSpeed | null | undefined } | null;
}

const groupedCalls = new WeakMap<object, CallsByTurn>();

function callsByTurn(fold: ThreadFold): CallsByTurn {
  const calls = fold.meta.calls;
  let grouped = groupedCalls.get(calls);
  if (grouped === undefined) {
    const list = callsOf(fold);
    const byTurn = new Map<string, ModelCall[]>();
    for (const call of list) {
      const id = call.turnId;
      if (!id) continue;
      const group = byTurn.get(id);
      if (group) group.push(call);
      else byTurn.set(id, [call]);
    }
    const newestFirst: string[] = [];
    const listed = new Set<string>();
    for (let i = list.length - 1; i >= 0; i--) {
      const id = list[i].turnId;
      if (!id || listed.has(id)) continue;
      listed.add(id);
      newestFirst.push(id);
    }
    grouped = { byTurn, newestFirst, speeds: null };
    groupedCalls.set(calls, grouped);
  }
  return grouped;
}

/** The memo of the speeds for the fold's running turn, started afresh when that turn changes. */
function speedMemo(fold: ThreadFold): NonNullable<CallsByTurn["speeds"]> {
  const grouped = callsByTurn(fold);
  if (grouped.speeds === null || grouped.speeds.activeTurnId !== fold.activeTurnId) {
    grouped.speeds = { activeTurnId: fold.activeTurnId, all: null, last: undefined };
  }
  return grouped.speeds;
}

function speedOfCalls(calls: readonly ModelCall[]): TurnSpeed | null {
  let output = 0;
  let ms = 0;
  for (const call of calls) {
    if (call.outputTokens > MIN_SPEED_OUTPUT_TOKENS && call.durationMs !== null && call.durationMs > 0) {
      output += call.outputTokens;
      ms += call.durationMs;
    }
  }
  if (output === 0 || ms < MIN_SPEED_MS) return null;
  return { tokensPerSecond: (output / ms) * 1000, outputTokens: output, generationMs: ms };
}

export function turnSpeed(fold: ThreadFold, turnId: string): TurnSpeed | null {
  return speedOfCalls(callsByTurn(fold).byTurn.get(turnId) ?? []);
}

/** The speed of every finished turn with calls, in the order of their first call. */
export function turnSpeeds(fold: ThreadFold): Map<string, TurnSpeed> {
  const memo = speedMemo(fold);
  if (memo.all === null) {
    const speeds = new Map<string, TurnSpeed>();
    for (const [id, calls] of callsByTurn(fold).byTurn) {
      if (id === fold.activeTurnId) continue;
      const speed = speedOfCalls(calls);
      if (speed) speeds.set(id, speed);
    }
    memo.all = speeds;
  }
  return memo.all;
}

/** The speed of the finished turn with the newest call that has one. */
export function lastTurnSpeed(fold: ThreadFold): TurnSpeed | null {
  const memo = speedMemo(fold);
  if (memo.last === undefined) {
    const { byTurn, newestFirst } = callsByTurn(fold);
    memo.last = null;
    for (const id of newestFirst) {
      if (id === fold.activeTurnId) continue;
      const speed = speedOfCalls(byTurn.get(id)!);
      if (speed) {
        memo.last = speed;
        break;
      }
    }
  }
  return memo.last;
}

export function liveStreamRate(turn: Turn | null | undefined): number | null {
  const stream = turn?.stream;
  if (!stream) return null;
  const span = stream.lastAt - stream.startAt;
  const tokens = stream.chars / CHARS_PER_TOKEN;
  if (span < MIN_LIVE_SPAN_MS || tokens <= MIN_SPEED_OUTPUT_TOKENS) return null;
  return (tokens / span) * 1000;
}

// ---------------------------------------------------------------------------------------------
// Cost

export function turnCost(fold: ThreadFold, turnId: string, models: readonly ModelEntry[]): TurnCost | null {
  const calls = callsOf(fold).filter((c) => c.turnId === turnId);
  return calls.length === 0 ? null : costOfCalls(calls, models);
}

function costOfCalls(calls: ReturnType<typeof callsOf>, models: readonly ModelEntry[]): TurnCost {
  const costs: Amounts = [];
  let currency: string | null = null;
  let priced = 0;
  let promptTokens = 0;
  let cachedTokens = 0;
  let outputTokens = 0;
  let reasoningTokens = 0;
  for (const call of calls) {
    promptTokens += call.promptTokens;
    cachedTokens += cachedInputOf(call);
    outputTokens += call.outputTokens;
    reasoningTokens += call.reasoningTokens;
    const price = priceOf(models, call.modelId);
    if (price === null) continue;
    priced += 1;
    addAmount(costs, price.currency, pricedCallCost(call, price));
    currency ??= price.currency;
  }
  return {
    cost: amountIn(costs, currencyOf(currency)),
    currency,
    costs,
    complete: priced === calls.length,
    promptTokens,
    cachedTokens,
    outputTokens,
    reasoningTokens,
  };
}

export function turnCosts(fold: ThreadFold, models: readonly ModelEntry[]): Map<string, TurnCost> {
  // One pass over the calls, grouped by turn, in the order turns first appear.
  const byTurn = new Map<string, ReturnType<typeof callsOf>>();
  for (const call of callsOf(fold)) {
    const id = call.turnId;
    if (!id) continue;
    const list = byTurn.get(id);
    if (list) list.push(call);
    else byTurn.set(id, [call]);
  }
  const costs = new Map<string, TurnCost>();
  for (const [id, calls] of byTurn) costs.set(id, costOfCalls(calls, models));
  return costs;
}

// ---------------------------------------------------------------------------------------------
// The whole thread

export function threadUsage(
  fold: ThreadFold,
  models: readonly ModelEntry[],
  linesOf: ToolCallLinesOf = () => null,
): ThreadUsage {
  const calls = callsOf(fold);
  const byModel = new Map<string, ModelUsageRow>();
  const costs: Amounts = [];
  let currency: string | null = null;
  let priced = 0;
  let prompt = 0;
  let output = 0;
  let input = 0;
  let cached = 0;
  let cacheRead = 0;
  let cacheWrite = 0;
  let reasoning = 0;
  let cachedInput = 0;
  let modelMs = 0;
  for (const call of calls) {
    prompt += call.promptTokens;
    output += call.outputTokens;
    input += call.inputTokens;
    cached += call.cachedTokens;
    cacheRead += call.cacheReadTokens;
    cacheWrite += call.cacheWriteTokens;
    reasoning += call.reasoningTokens;
    cachedInput += cachedInputOf(call);
    modelMs += call.durationMs ?? 0;
    const key = call.modelId ?? "unknown";
    let row = byModel.get(key);
    if (row === undefined) {
      row = { modelId: key, calls: 0, promptTokens: 0, outputTokens: 0, cost: null, currency: null };
      byModel.set(key, row);
    }
    row.calls += 1;
    row.promptTokens += call.promptTokens;
    row.outputTokens += call.outputTokens;
    const price = priceOf(models, call.modelId);
    if (price === null) continue;
    priced += 1;
    const cost = pricedCallCost(call, price);
    row.cost = (row.cost ?? 0) + cost;
    row.currency ??= price.currency;
    addAmount(costs, price.currency, cost);
    currency ??= price.currency;
  }

  let added = 0;
  let removed = 0;
  const files = new Set<string>();
  const tools = new Map<string, ToolUsageRow>();
  const subagents: SubagentUsageRow[] = [];
  const compactions: CompactionRow[] = [];
  for (const id of fold.order) {
    const item = fold.items[id];
    if (item === undefined) continue;
    if (item.kind === "toolCall") {
      const lines = linesOf(item);
      if (lines) {
        added += lines.added;
        removed += lines.removed;
        files.add(lines.path ?? item.itemId);
      }
      const name = text(item.tool) ?? "tool";
      const row = tools.get(name) ?? { tool: name, calls: 0, tokens: 0 };
      row.calls += 1;
      row.tokens += estimateTokens(textOf(item.args)) + estimateTokens(item.visibleOutput);
      tools.set(name, row);
    } else if (item.kind === "subagent") {
      const usage = asRecord(item.usage);
      if (usage) {
        subagents.push({
          itemId: item.itemId,
          label: text(item.role) ?? text(item.objective) ?? "Subagent",
          tokens: (num(usage.inputTokens) ?? 0) + (num(usage.outputTokens) ?? 0),
        });
      }
    } else if (item.kind === "compaction" && item.status !== "inProgress") {
      compactions.push({
        itemId: item.itemId,
        trigger: text(item.trigger),
        outcome: text(item.outcome),
        before: num(item.tokensBefore),
        after: num(item.tokensAfter),
      });
    }
  }

  const finished = Object.values(fold.turns).filter((t) => t.terminal !== undefined);
  const firstTokens = finished.map((t) => t.firstTokenMs).filter((v): v is number => typeof v === "number");
  const totals = fold.meta.tokenTotals;
  return {
    calls: calls.length,
    promptTokens: totals ? totals.promptTokens : prompt,
    outputTokens: totals ? totals.outputTokens : output,
    totalTokens: totals ? totals.totalTokens : prompt + output,
    inputTokens: input,
    cachedTokens: cached,
    cacheReadTokens: cacheRead,
    cacheWriteTokens: cacheWrite,
    reasoningTokens: reasoning,
    cacheHit: prompt === 0 ? null : cachedInput / prompt,
    modelMs,
    models: [...byModel.values()].sort((a, b) => b.promptTokens + b.outputTokens - (a.promptTokens + a.outputTokens)),
    cost: priced === 0 ? null : amountIn(costs, currencyOf(currency)),
    currency,
    costs,
    costComplete: priced === calls.length,
    lines: { added, removed, files: files.size },
    turns: finished.length,
    workedMs: finished.reduce((sum, t) => sum + (t.durationMs ?? 0), 0),
    firstTokenMs: firstTokens.length === 0 ? null : firstTokens.reduce((a, b) => a + b, 0) / firstTokens.length,
    tools: [...tools.values()].sort((a, b) => b.tokens - a.tokens),
    subagents: subagents.sort((a, b) => b.tokens - a.tokens),
    compactions,
  };
}

// ---------------------------------------------------------------------------------------------
// Session pills

export function summarizeUsage(fold: ThreadFold, partialFlag = false): UsageSummary {
  const calls = callsOf(fold);
  let p = 0;
  let o = 0;
  let c = 0;
  let cacheWrite = 0;
  let reasoning = 0;
  let timed = 0;
  let d = 0;
  let t = 0;
  const models = new Map<string, { modelId: string; name: string; calls: number; outputTokens: number }>();
  for (const call of calls) {
    p += call.promptTokens;
    o += call.outputTokens;
    c += cachedInputOf(call);
    cacheWrite += call.cacheWriteTokens;
    reasoning += call.reasoningTokens;
    if (call.durationMs !== null) {
      timed += 1;
      d += call.durationMs;
      t += call.outputTokens;
    }
    const key = call.modelId ?? "unknown";
    const row = models.get(key) ?? { modelId: key, name: modelLabel(call.modelId), calls: 0, outputTokens: 0 };
    row.calls += 1;
    row.outputTokens += call.outputTokens;
    models.set(key, row);
  }
  const totals = fold.meta.tokenTotals;
  const partial = partialFlag || (totals !== null && (totals.promptTokens > p || totals.outputTokens > o));
  return {
    partial,
    totalTokens: totals ? totals.totalTokens : p + o,
    totalsComplete: totals !== null || !partial,
    turns: Object.keys(fold.turns).length,
    steps: calls.length,
    timedCalls: timed,
    durationMs: d,
    tokensPerSecond: timed > 0 && d > 0 ? (t / d) * 1000 : null,
    promptTokens: totals ? totals.promptTokens : p,
    outputTokens: totals ? totals.outputTokens : o,
    cachedTokens: c,
    uncachedTokens: Math.max(0, p - c),
    cacheWriteTokens: cacheWrite,
    reasoningTokens: reasoning,
    cacheHitPct: p === 0 ? null : Math.round((c / p) * 100),
    models: [...models.values()].sort((a, b) => b.outputTokens - a.outputTokens),
  };
}

const plural = (n: number, word: string): string => `${n} ${word}${n === 1 ? "" : "s"}`;

export function timingLabel(summary: UsageSummary): string {
  let label = `${summary.partial ? "Partial · " : ""}${plural(summary.turns, "turn")} · ${plural(summary.steps, "step")}`;
  if (summary.tokensPerSecond !== null) label += ` · ${formatTokenRateShort(summary.tokensPerSecond)}`;
  return label;
}

export function tokensLabel(summary: UsageSummary): string {
  let label = `${formatShortThousands(summary.totalTokens).toUpperCase()}${summary.totalsComplete ? "" : "+"} tok`;
  if (!summary.partial && summary.cacheHitPct !== null) label += ` · Cache hit ${summary.cacheHitPct}%`;
  return label;
}
