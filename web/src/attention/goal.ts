// The goal as the card shows it: the server's goal merged with the latest record of the agent's
// goal tools, its status display, its time window with pauses, its turns, tokens and cost.

import { asRecord } from "../fold/values";
import type { ThreadFold, ThreadItem } from "../fold/types";

export const goalToolNames: ReadonlySet<string> = new Set(["create_goal", "update_goal", "report_progress", "get_goal"]);

export interface GoalRecord {
  goalId: string | null;
  objective: string;
  status: string;
  percentComplete: number;
  currentWork: string | null;
  nextWork: string | null;
  createdAt: number | null;
  updatedAt: number | null;
  lastProgressAt: number | null;
  tokensUsed: number | null;
  tokenBudget: number | null;
}

const text = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v : null);
const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

export function parseGoalRecord(output: string | null | undefined): GoalRecord | null {
  if (!output) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(output);
  } catch {
    return null;
  }
  const goal = asRecord(asRecord(parsed)?.goal);
  const objective = text(goal?.objective);
  if (goal === null || objective === null) return null;
  return {
    goalId: text(goal.goal_id),
    objective,
    status: text(goal.status) ?? "active",
    percentComplete: num(goal.percent_complete) ?? 0,
    currentWork: text(goal.current_work),
    nextWork: text(goal.next_work),
    createdAt: num(goal.created_at_ms),
    updatedAt: num(goal.updated_at_ms),
    lastProgressAt: num(goal.last_progress_at_ms),
    tokensUsed: num(goal.tokens_used),
    tokenBudget: num(goal.token_budget),
  };
}

export type GoalTone = "active" | "paused" | "done" | "attention" | "ended";

const statusTable: Record<string, readonly [string, GoalTone]> = {
  active: ["In progress", "active"],
  paused: ["Paused", "paused"],
  complete: ["Done", "done"],
  blocked: ["Blocked", "attention"],
  budget_limited: ["Out of budget", "attention"],
  usage_limited: ["Usage limit reached", "attention"],
  cleared: ["Cleared", "ended"],
  cancelled: ["Cancelled", "ended"],
  superseded: ["Replaced", "ended"],
  abandoned: ["Abandoned", "ended"],
};

export function goalStatusDisplay(status: string): { label: string; tone: GoalTone } {
  const known = Object.prototype.hasOwnProperty.call(statusTable, status) ? statusTable[status] : undefined;
  if (known) return { label: known[0], tone: known[1] };
  const words = status.replace(/[_-]+/g, " ").trim();
  return { label: words === "" ? "Unknown" : words.charAt(0).toUpperCase() + words.slice(1), tone: "paused" };
}

export const goalToneClasses: Readonly<Record<GoalTone, { badge: string; bar: string }>> = {
  active: { badge: "bg-accent-soft text-accent-text", bar: "bg-accent" },
  paused: { badge: "bg-active text-muted", bar: "bg-line-strong" },
  done: { badge: "bg-active text-ok-text", bar: "bg-ok" },
  attention: { badge: "bg-warn-soft text-warn-text", bar: "bg-warn" },
  ended: { badge: "bg-active text-subtle", bar: "bg-line-strong" },
};

/** The newest completed goal-tool call whose output parses, with its turn id. */
export function latestGoalRecord(fold: ThreadFold): { record: GoalRecord; turnId: string | null } | null {
  for (let i = fold.order.length - 1; i >= 0; i--) {
    const item = fold.items[fold.order[i]];
    if (item === undefined || item.kind !== "toolCall" || item.status !== "completed") continue;
    if (typeof item.tool !== "string" || !goalToolNames.has(item.tool)) continue;
    const record = parseGoalRecord(item.visibleOutput);
    if (record !== null) return { record, turnId: item.turnId ?? null };
  }
  return null;
}

export interface GoalSummary {
  objective: string;
  status: string;
  label: string;
  tone: GoalTone;
  percent: number;
  currentWork: string | null;
  nextWork: string | null;
  startedAt: number | null;
  endedAt: number | null;
  pausedMs: number;
  lastProgressAt: number | null;
  turns: number;
  turnIds: string[];
  tokens: number;
  tokenBudget: number | null;
  tokensUsed: number | null;
}

function recordedAt(item: ThreadItem): number | null {
  const value = item.recordedAt;
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value !== "string") return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

export function summarizeGoal(fold: ThreadFold): GoalSummary | null {
  const meta = fold.meta;
  const g = meta.goal;
  const latest = latestGoalRecord(fold);
  if (g === null && (meta.goalSeen || latest === null)) return null;
  const objective = g?.objective ?? latest?.record.objective ?? "";
  const s = latest !== null && latest.record.objective === objective ? latest.record : null;
  const status = g?.status ?? s?.status ?? "active";
  const { label, tone } = goalStatusDisplay(status);
  const startedAt = s?.createdAt ?? meta.goalSince ?? null;
  let endedAt: number | null = null;
  if (tone !== "active") endedAt = meta.goalStatusAt ?? (s !== null && s.status === status ? s.updatedAt : null);

  const pauses = meta.goalPauses;
  const inWindow = (t: number): boolean =>
    startedAt !== null &&
    t >= startedAt &&
    (endedAt === null || t <= endedAt) &&
    !pauses.some((p) => p.from < t && (p.to === null || t < p.to));
  const turnIds = new Set<string>();
  if (startedAt !== null) {
    if (s !== null && latest?.turnId) turnIds.add(latest.turnId);
    for (const id of fold.order) {
      const item = fold.items[id];
      const at = item === undefined ? null : recordedAt(item);
      if (item?.turnId && at !== null && inWindow(at)) turnIds.add(item.turnId);
    }
    for (const turn of Object.values(fold.turns)) {
      if (typeof turn.startedAt === "number" && inWindow(turn.startedAt)) turnIds.add(turn.turnId);
    }
  }
  let tokens = 0;
  for (const call of Object.values(meta.calls)) {
    if (call.turnId !== null && turnIds.has(call.turnId)) tokens += call.promptTokens + call.outputTokens;
  }
  const rawPercent = g?.percentComplete ?? s?.percentComplete ?? 0;
  const percent = Math.min(100, Math.max(0, Number.isFinite(rawPercent) ? rawPercent : 0));
  let pausedMs = 0;
  for (const p of pauses) if (p.to !== null) pausedMs += Math.max(0, p.to - p.from);
  return {
    objective,
    status,
    label,
    tone,
    percent,
    currentWork: g?.currentWork ?? s?.currentWork ?? null,
    nextWork: g?.nextWork ?? s?.nextWork ?? null,
    startedAt,
    endedAt,
    pausedMs,
    lastProgressAt: s?.lastProgressAt ?? null,
    turns: turnIds.size,
    turnIds: [...turnIds],
    tokens,
    tokenBudget: s?.tokenBudget ?? null,
    tokensUsed: s?.tokensUsed ?? null,
  };
}

/** Time worked on the goal, pauses left out; null without a start. */
export function goalElapsed(summary: Pick<GoalSummary, "startedAt" | "endedAt" | "pausedMs">, now: number): number | null {
  if (summary.startedAt === null) return null;
  return Math.max(0, (summary.endedAt ?? now) - summary.startedAt - summary.pausedMs);
}

export interface CostOfTurn {
  cost: number;
  currency: string | null;
  complete: boolean;
  /** False when none of the turn's calls had a listed price. */
  priced?: boolean;
}

export interface GoalCost {
  cost: number;
  currency: string | null;
  complete: boolean;
}

/**
 * The goal turns' costs added up in the currency of the first one; a turn priced in another
 * currency is left out and makes the sum incomplete, and so does a turn without any priced call.
 * Null when no turn has a priced call.
 */
export function goalCost(turnIds: readonly string[], costOf: (turnId: string) => CostOfTurn | null): GoalCost | null {
  let total: GoalCost | null = null;
  let unpriced = false;
  for (const id of turnIds) {
    const c = costOf(id);
    if (c === null) continue;
    if (c.priced === false) {
      unpriced = true;
      continue;
    }
    if (total === null) total = { cost: 0, currency: null, complete: true };
    if (c.currency !== null && total.currency !== null && c.currency !== total.currency) {
      total.complete = false;
      continue;
    }
    total.currency ??= c.currency;
    total.cost += c.cost;
    if (!c.complete) total.complete = false;
  }
  if (total !== null && unpriced) total.complete = false;
  return total;
}

export function createGoalPrompt(objective: string): string {
  return `Create a goal with your create_goal tool. Objective: ${objective.trim()}\nThen work toward it until it is complete.`;
}

/** What "Change goal" and "New goal" put into the composer, given the text already there. */
export function goalComposerText(current: string): string {
  const typed = current.trim();
  if (typed === "") return "/goal ";
  if (/^\/goal(\s|$)/i.test(typed)) return typed;
  return `/goal ${typed}`;
}
