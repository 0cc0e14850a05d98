// Desktop notifications when a thread needs the user or has finished, raised only while the window
// is in the background and the user has allowed them.

import type { SessionLive } from "../api/types";
import { agentName, providerOfSession } from "../catalog/catalog";
import type { Notifier } from "./notifier";

export type NotificationEvent =
  | { kind: "approval" | "question"; sessionId: string; thread: string }
  | { kind: "finished"; sessionId: string; thread: string; failed: boolean }
  | { kind: "goal"; sessionId: string; thread: string; status: string };

/** The shortest time between two notifications with the same tag. */
export const notifyThrottleMs = 20_000;

export function notificationTag(event: NotificationEvent): string {
  return `${event.kind}:${event.sessionId}`;
}

export function notificationTexts(event: NotificationEvent): { title: string; body: string } {
  const thread = event.thread;
  const agent = agentName(providerOfSession(event.sessionId));
  switch (event.kind) {
    case "approval":
      return { title: `${agent} is waiting on you`, body: `${thread} wants to run something.` };
    case "question":
      return { title: `${agent} asked a question`, body: `${thread} is waiting for an answer.` };
    case "finished":
      return event.failed
        ? { title: "A turn failed", body: `${thread} stopped with an error.` }
        : { title: `${agent} finished`, body: `${thread} is done.` };
    case "goal":
      return event.status === "complete"
        ? { title: "Goal complete", body: `${thread} reached its goal.` }
        : { title: "A goal needs attention", body: `${thread} is ${event.status}.` };
  }
}

export interface AnnouncerSettings {
  enabled: boolean;
  focused: boolean;
}

export class NotificationAnnouncer {
  /** When each tag was last shown; kept for the life of the page. */
  private readonly shown = new Map<string, number>();

  constructor(
    private readonly notifier: Notifier,
    private readonly settings: () => AnnouncerSettings,
    private readonly now: () => number = Date.now,
  ) {}

  async announce(event: NotificationEvent): Promise<void> {
    const { enabled, focused } = this.settings();
    if (!enabled || focused) return;
    let permission: string;
    try {
      permission = await this.notifier.permission();
    } catch {
      return;
    }
    if (permission !== "granted") return;
    const tag = notificationTag(event);
    const at = this.now();
    const last = this.shown.get(tag);
    if (last !== undefined && at - last < notifyThrottleMs) return;
    this.shown.set(tag, at);
    const { title, body } = notificationTexts(event);
    try {
      this.notifier.show(title, body, tag);
    } catch {
      // a notification that cannot be shown is dropped
    }
  }
}

const isSet = (value: unknown): boolean => value !== null && value !== undefined && value !== "" && value !== false;

/** What a change of a session's live status announces, in order. */
export function liveChangeEvents(
  sessionId: string,
  thread: string,
  previous: SessionLive | null | undefined,
  next: SessionLive,
): NotificationEvent[] {
  const events: NotificationEvent[] = [];
  const before = previous ?? {};
  if ((next.pendingApprovals ?? 0) > 0 && (before.pendingApprovals ?? 0) === 0) {
    events.push({ kind: "approval", sessionId, thread });
  }
  if ((next.pendingInputs ?? 0) > 0 && (before.pendingInputs ?? 0) === 0) {
    events.push({ kind: "question", sessionId, thread });
  }
  if (next.activeTurnId == null && before.activeTurnId != null && isSet(next.lastTerminal)) {
    events.push({ kind: "finished", sessionId, thread, failed: isSet(next.lastError) || next.lastTerminal === "failed" });
  }
  const status = next.goal?.status;
  if (typeof status === "string" && status !== "" && status !== "active" && status !== before.goal?.status) {
    events.push({ kind: "goal", sessionId, thread, status });
  }
  return events;
}

/** The text a notification uses for a thread without a title. */
export const untitledThread = "A thread";

/** The controller's session announcer over a notification announcer. */
export function sessionAnnouncer(announcer: NotificationAnnouncer) {
  return (sessionId: string, title: string | null, previous: SessionLive | null | undefined, next: SessionLive) => {
    const thread = title && title.trim() !== "" ? title : untitledThread;
    for (const event of liveChangeEvents(sessionId, thread, previous, next)) void announcer.announce(event);
  };
}
