import { useMemo } from "react";
import type { Session } from "../api/types";
import { useStore } from "../store/react";
import type { AppState, ThreadState } from "../store/state";
import { sessionStatus, type SidebarEntry } from "./status";

/** The loaded fold of a thread, or null while its transcript is not in the store. */
export function loadedFold(thread: ThreadState | undefined): ThreadState["fold"] | null {
  return thread !== undefined && thread.load === "ready" ? thread.fold : null;
}

export function sidebarEntries(
  sessions: Record<string, Session>,
  threads: Record<string, ThreadState>,
  lastSeen: Record<string, string>,
  baseline: string,
  activeId: string | null,
): SidebarEntry[] {
  return Object.values(sessions).map((session) => ({
    session,
    status: sessionStatus(session, {
      fold: loadedFold(threads[session.sessionId]),
      lastSeen: lastSeen[session.sessionId] ?? null,
      baseline,
      active: session.sessionId === activeId,
    }),
  }));
}

const activeIdOf = (s: AppState) => (s.route.kind === "thread" ? s.route.sessionId : null);
const sessionsOf = (s: AppState) => s.sessions;
const threadsOf = (s: AppState) => s.threads;
const lastSeenOf = (s: AppState) => s.prefs.lastSeen;
const baselineOf = (s: AppState) => s.prefs.baseline;

/** Every session of the store with its status, recomputed only when one of the five inputs changes. */
export function useSidebarEntries(): { entries: SidebarEntry[]; activeId: string | null } {
  const sessions = useStore(sessionsOf);
  const threads = useStore(threadsOf);
  const lastSeen = useStore(lastSeenOf);
  const baseline = useStore(baselineOf);
  const activeId = useStore(activeIdOf);
  const entries = useMemo(
    () => sidebarEntries(sessions, threads, lastSeen, baseline, activeId),
    [sessions, threads, lastSeen, baseline, activeId],
  );
  return { entries, activeId };
}
