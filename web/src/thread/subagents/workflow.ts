// What a workflow item says about its run: the launch record in its message, its agents, the
// figures of the card and its tone. Pure functions of the item (and the fold for the objective).

import type { ThreadFold, ThreadItem } from "../../fold/types";
import { asRecord } from "../../fold/values";
import { formatDuration } from "../../format/format";

/** A text with something other than white space, else null. */
function nonBlank(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value : null;
}

export const failedStatuses: ReadonlySet<string> = new Set(["failed", "rejected", "cancelled", "timedOut"]);

export interface WorkflowActivity {
  agent?: unknown;
  duration_ms?: unknown;
  tool_calls?: unknown;
}

export interface WorkflowLaunch {
  call_id?: unknown;
  agents_activity?: unknown;
  latest_failure?: unknown;
  final_summary?: unknown;
  launch_admitted?: unknown;
  deferred_to_background?: unknown;
}

export interface WorkflowAgent {
  id: string;
  childId: string;
  attempt: number;
  status: string | null;
  terminal: string | null;
  durationMs: number | null;
  toolCalls: number | null;
}

export interface WorkflowView {
  runId: string | null;
  scriptId: string | null;
  trigger: string | null;
  status: string;
  running: boolean;
  label: string;
  objective: string | null;
  agents: WorkflowAgent[];
  used: number;
  working: number;
  done: number;
  failed: number;
  toolCalls: number | null;
  longestMs: number | null;
  agentMs: number | null;
  summary: string | null;
  summaryStatus: string | null;
  failure: string | null;
  admitted: boolean;
  deferred: boolean;
}

export type WorkflowTone = "running" | "done" | "failed";

const OPEN = "<workflow-launch-reconciled>";
const CLOSE = "</workflow-launch-reconciled>";

export function parseWorkflowLaunch(message: string | null | undefined): WorkflowLaunch | null {
  if (typeof message !== "string") return null;
  let json: string | null = null;
  const start = message.indexOf(OPEN);
  if (start >= 0) {
    const end = message.indexOf(CLOSE, start + OPEN.length);
    if (end >= 0) json = message.slice(start + OPEN.length, end);
  } else if (message.trim().startsWith("{")) {
    json = message;
  }
  if (json === null) return null;
  try {
    return asRecord(JSON.parse(json)) as WorkflowLaunch | null;
  } catch {
    return null;
  }
}

function parseObject(text: unknown): Record<string, unknown> | null {
  if (typeof text !== "string") return asRecord(text);
  try {
    return asRecord(JSON.parse(text));
  } catch {
    return null;
  }
}

/** The objective named in the arguments of the tool call that started the run. */
export function workflowObjective(args: string | null | undefined): string | null {
  let parsed = parseObject(args);
  if (parsed === null) return null;
  if (typeof parsed.args === "string") {
    parsed = parseObject(parsed.args);
    if (parsed === null) return null;
  }
  return nonBlank(parsed.objective) ?? nonBlank(parsed.goal) ?? nonBlank(parsed.task);
}

/** The launching tool call's arguments, found by the launch's call id. */
export function launchArgs(fold: Pick<ThreadFold, "items" | "order"> | null, launch: WorkflowLaunch | null): string | null {
  const callId = launch ? nonBlank(launch.call_id) : null;
  if (fold === null || callId === null) return null;
  for (const id of fold.order) {
    const item = fold.items[id];
    if (item?.kind === "toolCall" && item.callId === callId && item.args !== undefined) {
      return typeof item.args === "string" ? item.args : JSON.stringify(item.args);
    }
  }
  return null;
}

function numberOrNull(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

function activityIndex(launch: WorkflowLaunch | null): Map<string, WorkflowActivity> {
  const index = new Map<string, WorkflowActivity>();
  const list = launch?.agents_activity;
  if (!Array.isArray(list)) return index;
  for (const raw of list) {
    const entry = asRecord(raw);
    const agent = entry ? nonBlank(entry.agent) : null;
    // A later entry replaces the earlier one in place, keeping its position in the map.
    if (entry && agent !== null) index.set(agent, entry);
  }
  return index;
}

export function workflowAgents(
  children: unknown,
  launch: WorkflowLaunch | null,
  fallbackStatus: string | null,
): WorkflowAgent[] {
  const index = activityIndex(launch);
  if (!Array.isArray(children) || children.length === 0) {
    return [...index.entries()].map(([agent, entry]) => ({
      id: agent,
      childId: agent,
      attempt: 1,
      status: fallbackStatus,
      terminal: fallbackStatus,
      durationMs: numberOrNull(entry.duration_ms),
      toolCalls: numberOrNull(entry.tool_calls),
    }));
  }
  const agents: WorkflowAgent[] = [];
  for (const raw of children) {
    const child = asRecord(raw);
    const childId = child ? nonBlank(child.childId) : null;
    if (child === null || childId === null) continue;
    const entry = index.get(childId);
    agents.push({
      id: childId,
      childId,
      attempt: numberOrNull(child.attempt) ?? 1,
      status: nonBlank(child.status),
      terminal: nonBlank(child.terminal),
      durationMs: numberOrNull(child.durationMs) ?? numberOrNull(entry?.duration_ms),
      toolCalls: numberOrNull(entry?.tool_calls),
    });
  }
  return agents;
}

function sumKnown(values: readonly (number | null)[]): number | null {
  let sum: number | null = null;
  for (const v of values) if (v !== null) sum = (sum ?? 0) + v;
  return sum;
}

function maxKnown(values: readonly (number | null)[]): number | null {
  let max: number | null = null;
  for (const v of values) if (v !== null && (max === null || v > max)) max = v;
  return max;
}

export function workflowView(item: ThreadItem, fold: Pick<ThreadFold, "items" | "order"> | null): WorkflowView {
  const launch = parseWorkflowLaunch(typeof item.message === "string" ? item.message : null);
  const status = item.status;
  const running = status === "inProgress";
  const agents = workflowAgents(item.children, launch, running ? null : status);
  const done = agents.filter((a) => a.terminal === "completed").length;
  const failed = agents.filter((a) => a.terminal !== null && a.terminal !== "completed").length;
  const summaryRecord = asRecord(launch?.final_summary);
  return {
    runId: nonBlank(item.workflowRunId),
    scriptId: nonBlank(item.scriptId),
    trigger: nonBlank(item.triggerSource),
    status,
    running,
    label: nonBlank(item.fallbackText) ?? "Workflow",
    objective: workflowObjective(launchArgs(fold, launch)),
    agents,
    used: agents.length,
    working: agents.filter((a) => a.terminal === null).length,
    done,
    failed,
    toolCalls: sumKnown(agents.map((a) => a.toolCalls)),
    longestMs: maxKnown(agents.map((a) => a.durationMs)),
    agentMs: sumKnown(agents.map((a) => a.durationMs)),
    summary: summaryRecord ? nonBlank(summaryRecord.summary) : null,
    summaryStatus: summaryRecord ? nonBlank(summaryRecord.status) : null,
    failure: (launch ? nonBlank(launch.latest_failure) : null) ?? nonBlank(item.failureReason),
    admitted: launch?.launch_admitted === true,
    deferred: launch?.deferred_to_background === true,
  };
}

export function workflowTone(view: WorkflowView): WorkflowTone {
  if (view.running) return "running";
  if (view.failed > 0 || failedStatuses.has(view.status)) return "failed";
  return "done";
}

export function formatAgentTime(ms: number | null): string {
  if (ms === null) return "Not known";
  return formatDuration(ms) || "0s";
}

// ---------------------------------------------------------------------------------------------
// Subagent controls

export interface SubagentButton {
  label: string;
  action: string;
}

/** Whether the subagent still works, so a message goes to it rather than as a follow-up task. */
export function subagentLive(item: ThreadItem): boolean {
  return item.status === "inProgress" || item.controlStatus === "running" || item.controlStatus === "starting";
}

export function subagentButtons(item: ThreadItem): SubagentButton[] {
  const live = subagentLive(item);
  const control = typeof item.controlStatus === "string" ? item.controlStatus : null;
  const buttons: SubagentButton[] = [];
  if (live) buttons.push({ label: "Pause at next step", action: "interrupt" }, { label: "Stop", action: "stop" });
  if (control === "resultReady") buttons.push({ label: "Take the result", action: "readResult" });
  if (control === "recoveryPending") buttons.push({ label: "Resume", action: "resume" });
  if (!live && (control === "closed" || failedStatuses.has(item.status))) buttons.push({ label: "Reopen", action: "reopen" });
  if (!live && control !== "closed" && control !== "closing") buttons.push({ label: "Close", action: "close" });
  return buttons;
}
