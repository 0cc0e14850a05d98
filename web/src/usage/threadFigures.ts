// The thread figures the meters share, computed once per fold and model list.

import type { ModelEntry } from "../catalog/catalog";
import type { ThreadFold } from "../fold/types";
import { diffStats, toolCallDiff } from "../thread/tools/toolCallDiff";
import { contextBreakdown, threadUsage, type ContextBreakdown, type ThreadUsage, type ToolCallLinesOf } from "./analytics";

/** The lines a tool call changed, by the transcript's own diff reader. */
export const toolCallLines: ToolCallLinesOf = (item) => {
  const diff = toolCallDiff(item);
  return diff ? { path: diff.path, ...diffStats(diff) } : null;
};

interface Figures {
  models: readonly ModelEntry[];
  usage: ThreadUsage;
  breakdown: ContextBreakdown | null | undefined;
}

const cache = new WeakMap<ThreadFold, Figures>();

function figures(fold: ThreadFold, models: readonly ModelEntry[]): Figures {
  let entry = cache.get(fold);
  if (entry === undefined || entry.models !== models) {
    entry = { models, usage: threadUsage(fold, models, toolCallLines), breakdown: undefined };
    cache.set(fold, entry);
  }
  return entry;
}

export function threadUsageOf(fold: ThreadFold, models: readonly ModelEntry[]): ThreadUsage {
  return figures(fold, models).usage;
}

export function contextBreakdownOf(fold: ThreadFold, models: readonly ModelEntry[]): ContextBreakdown | null {
  const entry = figures(fold, models);
  if (entry.breakdown === undefined) entry.breakdown = contextBreakdown(fold, models);
  return entry.breakdown;
}
