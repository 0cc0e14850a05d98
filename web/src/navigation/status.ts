// What each thread in the lists needs from the user, derived from the store and never stored, and
// the groupings the sidebar shows: by project, by status, and the settled shelf. Times are ISO
// texts of one form (YYYY-MM-DDTHH:MM:SS.sssZ) and are compared as text.

import type { Project, Session } from "../api/types";
import type { ThreadFold } from "../fold/types";

export type SessionStatus = "approval" | "input" | "running" | "failed" | "unread" | "idle";

export const statusOrder: Readonly<Record<SessionStatus, number>> = {
  approval: 0,
  input: 1,
  running: 2,
  failed: 3,
  unread: 4,
  idle: 5,
};

export const statusLabels: Readonly<Record<SessionStatus, string>> = {
  approval: "Needs approval",
  input: "Needs your answer",
  running: "Working",
  failed: "Failed",
  unread: "Done, not seen yet",
  idle: "Idle",
};

export interface SidebarEntry {
  session: Session;
  status: SessionStatus;
}

export interface StatusContext {
  /** The loaded transcript's fold, or null when the transcript is not in the store. */
  fold: Pick<ThreadFold, "approvals" | "userInputs" | "activeTurnId"> | null;
  lastSeen: string | null;
  baseline: string;
  /** The thread is the one on screen. */
  active: boolean;
}

export interface ProjectGroup {
  project: Project;
  entries: SidebarEntry[];
  settled: SidebarEntry[];
  attention: number;
  running: number;
}

export type StatusGroupId = "attention" | "running" | "review" | "idle";

export interface StatusGroup {
  id: StatusGroupId;
  label: string;
  entries: SidebarEntry[];
}

const statusGroups: ReadonlyArray<{ id: StatusGroupId; label: string; statuses: readonly SessionStatus[] }> = [
  { id: "attention", label: "Needs you", statuses: ["approval", "input"] },
  { id: "running", label: "Working", statuses: ["running"] },
  { id: "review", label: "Ready for review", statuses: ["failed", "unread"] },
  { id: "idle", label: "Idle", statuses: ["idle"] },
];

/** a when it is set and greater than b, otherwise b. */
export function laterTime<T extends string | null | undefined>(a: string | null | undefined, b: T): string | T {
  return a && (!b || a > b) ? a : b;
}

export function sessionStatus(session: Session, context: StatusContext): SessionStatus {
  const { fold } = context;
  const live = session.live ?? null;
  const approvals = fold ? Object.keys(fold.approvals).length : (live?.pendingApprovals ?? 0);
  if (approvals > 0) return "approval";
  const inputs = fold ? Object.keys(fold.userInputs).length : (live?.pendingInputs ?? 0);
  if (inputs > 0) return "input";
  const running = fold ? fold.activeTurnId !== null : typeof live?.activeTurnId === "string" && live.activeTurnId !== "";
  if (running) return "running";
  if (context.active) return "idle";
  const activity = session.activityAt ?? "";
  if (activity !== "" && activity > laterTime(context.lastSeen, context.baseline)) {
    return live?.lastTerminal === "failed" ? "failed" : "unread";
  }
  return "idle";
}

export function isBusyStatus(status: SessionStatus): boolean {
  return status === "approval" || status === "input" || status === "running";
}

export function isSettledEntry(entry: SidebarEntry): boolean {
  return entry.session.settled === true && !isBusyStatus(entry.status);
}

function byTextDescending(a: string, b: string): number {
  return a > b ? -1 : a < b ? 1 : 0;
}

export function compareEntries(a: SidebarEntry, b: SidebarEntry): number {
  const ka = laterTime(a.session.unsettledAt, a.session.createdAt ?? "") ?? "";
  const kb = laterTime(b.session.unsettledAt, b.session.createdAt ?? "") ?? "";
  return byTextDescending(ka, kb);
}

export function compareSettled(a: SidebarEntry, b: SidebarEntry): number {
  const ka = a.session.settledAt || a.session.activityAt || "";
  const kb = b.session.settledAt || b.session.activityAt || "";
  return byTextDescending(ka, kb);
}

export function groupByProject(projects: readonly Project[], entries: readonly SidebarEntry[]): ProjectGroup[] {
  const buckets = new Map<string, SidebarEntry[]>();
  for (const project of projects) buckets.set(project.cwd, []);
  for (const entry of entries) {
    const bucket = entry.session.cwd === null ? undefined : buckets.get(entry.session.cwd);
    bucket?.push(entry);
  }
  return projects.map((project) => {
    const bucket = buckets.get(project.cwd) ?? [];
    return {
      project,
      entries: bucket.filter((e) => !isSettledEntry(e)).sort(compareEntries),
      settled: bucket.filter(isSettledEntry).sort(compareSettled),
      attention: bucket.filter((e) => e.status === "approval" || e.status === "input").length,
      running: bucket.filter((e) => e.status === "running").length,
    };
  });
}

export function groupByStatus(entries: readonly SidebarEntry[]): StatusGroup[] {
  const active = entries.filter((e) => !isSettledEntry(e));
  const groups: StatusGroup[] = [];
  for (const group of statusGroups) {
    const members = active
      .filter((e) => group.statuses.includes(e.status))
      .sort((a, b) => statusOrder[a.status] - statusOrder[b.status] || compareEntries(a, b));
    if (members.length > 0) groups.push({ id: group.id, label: group.label, entries: members });
  }
  return groups;
}

export function settledEntries(entries: readonly SidebarEntry[]): SidebarEntry[] {
  return entries.filter(isSettledEntry).sort(compareSettled);
}

/** Newest activity first, by text. */
export function byActivity(a: Session, b: Session): number {
  return byTextDescending(a.activityAt ?? "", b.activityAt ?? "");
}
