// Per-turn generation speed and cost at API rates, from the fold's model calls.

import type { ModelEntry } from "../../catalog/catalog";
import type { ModelCall, ThreadFold, Turn } from "../../fold/types";

export interface TurnSpeed {
  tokensPerSecond: number;
  outputTokens: number;
  generationMs: number;
}

export interface TurnCost {
  cost: number;
  currency: string | null;
  complete: boolean;
  promptTokens: number;
  cachedTokens: number;
  outputTokens: number;
  reasoningTokens: number;
}

function callsByTurn(calls: Record<string, ModelCall>): Map<string, ModelCall[]> {
  const map = new Map<string, ModelCall[]>();
  for (const call of Object.values(calls)) {
    if (!call.turnId) continue;
    const list = map.get(call.turnId);
    if (list) list.push(call);
    else map.set(call.turnId, [call]);
  }
  return map;
}

function speedOf(calls: readonly ModelCall[]): TurnSpeed | null {
  let output = 0;
  let ms = 0;
  for (const c of calls) {
    if (c.outputTokens > 10 && c.durationMs !== null && c.durationMs > 0) {
      output += c.outputTokens;
      ms += c.durationMs;
    }
  }
  if (output === 0 || ms < 100) return null;
  return { tokensPerSecond: (output / ms) * 1000, outputTokens: output, generationMs: ms };
}

export function turnSpeeds(fold: Pick<ThreadFold, "meta" | "activeTurnId">): ReadonlyMap<string, TurnSpeed> {
  const out = new Map<string, TurnSpeed>();
  for (const [turnId, calls] of callsByTurn(fold.meta.calls)) {
    if (turnId === fold.activeTurnId) continue;
    const speed = speedOf(calls);
    if (speed) out.set(turnId, speed);
  }
  return out;
}

function cachedInputOf(call: ModelCall): number {
  return Math.min(call.promptTokens, call.cacheReadTokens !== 0 ? call.cacheReadTokens : call.cachedTokens);
}

export function turnCosts(fold: Pick<ThreadFold, "meta">, models: readonly ModelEntry[]): ReadonlyMap<string, TurnCost> {
  const prices = new Map(models.map((m) => [m.modelId, m.cost ?? null]));
  const out = new Map<string, TurnCost>();
  for (const [turnId, calls] of callsByTurn(fold.meta.calls)) {
    const sum: TurnCost = { cost: 0, currency: null, complete: true, promptTokens: 0, cachedTokens: 0, outputTokens: 0, reasoningTokens: 0 };
    for (const call of calls) {
      const cached = cachedInputOf(call);
      sum.promptTokens += call.promptTokens;
      sum.cachedTokens += cached;
      sum.outputTokens += call.outputTokens;
      sum.reasoningTokens += call.reasoningTokens;
      const price = call.modelId ? prices.get(call.modelId) : null;
      if (!price) {
        sum.complete = false;
        continue;
      }
      sum.cost += ((call.promptTokens - cached) * price.input + cached * price.cached + call.outputTokens * price.output) / 1_000_000;
      sum.currency ??= price.currency ?? null;
    }
    out.set(turnId, sum);
  }
  return out;
}

/** Tokens per second estimated from the text streaming now, or null when too little streamed. */
export function liveStreamRate(turn: Turn | null | undefined): number | null {
  const stream = turn?.stream;
  if (!stream) return null;
  const span = stream.lastAt - stream.startAt;
  const tokens = stream.chars / 4;
  if (span < 500 || tokens <= 10) return null;
  return (tokens / span) * 1000;
}
