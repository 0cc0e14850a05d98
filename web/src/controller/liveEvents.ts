// The controller's live side: loading a thread's transcript, the reduction of the event stream
// (agent events batched per session and folded every 24 ms), session statuses and their
// announcer, and the per-thread records that loads and the stream both add to (stored
// attachments, shell runs, edited-file counts).

import { errorMessage } from "../api/errors";
import type { MspEvent, Session, SessionLive, ShellRun, StoredAttachment, StreamMessage } from "../api/types";
import { foldEvents, foldLoadedTranscript, itemTexts, normalizeItem } from "../fold/fold";
import type { Echo, ThreadFold, ThreadItem } from "../fold/types";
import { asRecord, collapseSpaces } from "../fold/values";
import { emptyThreadState, withThread, type PlanUsage, type ThreadState } from "../store/state";
import { BootListsController } from "./bootLists";

/** Delay between the first queued agent event and the flush that folds all queued events. */
export const FLUSH_DELAY_MS = 24;

/**
 * Compares a session's old and new live status and raises what changed as a desktop notification.
 * The notifications module makes it over the shell's notifier and attaches it with `attachAnnouncer`.
 */
export type SessionAnnouncer = (
  sessionId: string,
  title: string | null,
  previous: SessionLive | null | undefined,
  next: SessionLive,
) => void;

/**
 * The file a completed tool call edited or wrote, resolved against the project folder, or null.
 * Provided by the tool-activity and file-link modules through `attachEditedFiles`.
 */
export type EditedFileOf = (item: ThreadItem, cwd: string) => string | null;

/** The key of per-file client state: the project folder, a line feed and the path. */
export function fileKey(cwd: string, path: string): string {
  return `${cwd}\n${path}`;
}

/**
 * A reload keeps the echoes of messages in flight; those whose message the transcript already
 * holds, or whose turn it shows finished, have ended meanwhile (a send answered during a lost
 * connection) and would otherwise stay on screen for good.
 */
function withoutSettledEchoes(fold: ThreadFold): ThreadFold {
  const ended = (echo: Echo): boolean => {
    if (echo.turnId === null) return false;
    if (fold.turns[echo.turnId]?.terminal) return true;
    const text = collapseSpaces(echo.text);
    return fold.order.some((id) => {
      const item = fold.items[id];
      return (
        item?.kind === "userMessage" &&
        (item.turnId === echo.turnId || item.commandId === echo.turnId) &&
        itemTexts(item).includes(text)
      );
    });
  };
  const echoes = fold.echoes.filter((echo) => !ended(echo));
  return echoes.length === fold.echoes.length ? fold : { ...fold, echoes };
}

export abstract class LiveEventsController extends BootListsController {
  /** Agent events waiting for the next flush, by session, in the order sessions first queued. */
  protected pending = new Map<string, MspEvent[]>();
  /** Events that arrived while a thread's transcript loads, by session. */
  protected loading = new Map<string, MspEvent[]>();
  /** The number of the newest load of each thread; an older reply is dropped. */
  private loadSeq = new Map<string, number>();
  private announcer: SessionAnnouncer | null = null;
  private editedFileOf: EditedFileOf | null = null;

  /** Answers the pending approvals of armed threads (automatic approval). */
  abstract autoAllow(sessionIds: readonly string[]): void;
  /** Loads a thread whose approvals automatic approval should answer. */
  abstract loadForBypass(sessionId: string): void;

  attachAnnouncer(announcer: SessionAnnouncer | null): void {
    this.announcer = announcer;
  }

  attachEditedFiles(editedFileOf: EditedFileOf | null): void {
    this.editedFileOf = editedFileOf;
  }

  // =============================================================================================
  // Thread loading

  override async loadThread(sessionId: string): Promise<void> {
    const seq = (this.loadSeq.get(sessionId) ?? 0) + 1;
    this.loadSeq.set(sessionId, seq);
    // A load that starts while another runs shares its buffer: the events held so far are either in
    // the newer transcript (and skipped by their sequence numbers) or still to be folded.
    if (!this.loading.has(sessionId)) this.loading.set(sessionId, []);
    this.update((s) => {
      const current = s.threads[sessionId] ?? emptyThreadState();
      return withThread(s, sessionId, { ...current, load: "loading", error: null });
    });
    try {
      const transcript = await this.client.loadTranscript(sessionId);
      if (this.loadSeq.get(sessionId) !== seq) return;
      const buffered = this.loading.get(sessionId) ?? [];
      this.loading.delete(sessionId);
      this.update((s) => {
        const current = s.threads[sessionId];
        const fold = withoutSettledEchoes(foldLoadedTranscript(transcript, current?.fold ?? null, buffered));
        const thread: ThreadState = {
          ...(current ?? emptyThreadState()),
          load: "ready",
          error: null,
          readOnly: transcript.readOnly === true,
          readOnlyReason: typeof transcript.readOnlyReason === "string" ? transcript.readOnlyReason : null,
          truncated: transcript.truncated === true,
          fold,
          attachments: (Array.isArray(transcript.attachments) ? transcript.attachments : []).map((a) => this.stamp(a)),
          shellRuns: Array.isArray(transcript.shellRuns) ? transcript.shellRuns : [],
        };
        let next = withThread(s, sessionId, thread);
        const session = asRecord(transcript.session);
        if (session && typeof session.sessionId === "string") {
          next = { ...next, sessions: { ...next.sessions, [session.sessionId]: session as Session } };
        }
        return next;
      });
      this.autoAllow([sessionId]);
    } catch (error) {
      if (this.loadSeq.get(sessionId) !== seq) return;
      this.loading.delete(sessionId);
      this.update((s) => {
        const current = s.threads[sessionId] ?? emptyThreadState();
        return withThread(s, sessionId, { ...current, load: "error", error: errorMessage(error) });
      });
    }
  }

  // =============================================================================================
  // The event stream

  override onEvent(message: StreamMessage): void {
    switch (message.type) {
      case "hello": {
        const before = this.state.connection;
        if (before !== "open") this.update((s) => ({ ...s, connection: "open" }));
        if (before === "lost" && this.state.boot === "ready") this.recover();
        return;
      }
      case "connection": {
        const connection = message.state === "open" ? "open" : "lost";
        this.update((s) => (s.connection === connection ? s : { ...s, connection }));
        return;
      }
      case "msp": {
        if (message.method === "turn/completed") void this.loadProviderStatuses(true);
        if (message.method === "skill/changed") void this.refreshSkillsFor(message.sessionId);
        const event: MspEvent = { method: message.method, params: asRecord(message.params) ?? {} };
        if (typeof message.at === "number") event.at = message.at;
        if (typeof message.seq === "number") event.seq = message.seq;
        this.queueEvent(message.sessionId, event);
        return;
      }
      case "plan-usage": {
        const usage = asRecord(message.usage);
        if (usage && typeof usage.observedAtMs === "number") this.takePlanUsage(usage as PlanUsage);
        void this.loadProviderStatuses(true);
        return;
      }
      case "session-status":
        this.onSessionStatus(message.sessionId, message.live);
        return;
      case "shell-run":
        this.addShellRun(message.sessionId, message.run);
        return;
      case "sessions-changed":
        this.scheduleRefresh();
        return;
      case "host": {
        if (message.state === "ready") {
          // The agent host works again: the footer's warning goes with it.
          this.update((s) => (s.hostError === null ? s : { ...s, hostError: null }));
          return;
        }
        if (message.state !== "failed" && message.state !== "exited") return;
        const title = message.state === "failed" ? "Muse could not start" : "Muse stopped unexpectedly";
        const detail = typeof message.message === "string" && message.message !== "" ? message.message : undefined;
        this.update((s) => ({ ...s, hostError: detail ?? title }));
        this.toast("error", title, detail);
        return;
      }
      default:
        return;
    }
  }

  /**
   * After the stream was lost: everything that happened in the gap is in the transcripts, so every
   * loaded thread is marked for reload on its next visit, and the open one is reloaded now.
   */
  private recover(): void {
    void this.persistPreferences({});
    void this.loadProviderStatuses(true);
    this.update((s) => {
      let changed = false;
      const threads: Record<string, ThreadState> = {};
      for (const [id, thread] of Object.entries(s.threads)) {
        let next = thread;
        if (thread.fold.meta.goalSeen) {
          next = { ...next, fold: { ...next.fold, meta: { ...next.fold.meta, goalSeen: false } } };
        }
        if (next.load === "ready") next = { ...next, load: "idle" };
        if (next !== thread) changed = true;
        threads[id] = next;
      }
      return changed ? { ...s, threads } : s;
    });
    const route = this.state.route;
    // approvals raised in the gap, in threads not on screen, are answered once the lists tell of them
    void this.refresh().then(
      () => {
        if (this.state.bypassAll) this.loadPendingForBypass();
      },
      () => {},
    );
    if (route.kind === "thread") void this.loadThread(route.sessionId);
  }

  /** For the global bypass: loads, or answers, every thread whose session reports approvals waiting. */
  protected loadPendingForBypass(): void {
    for (const session of Object.values(this.state.sessions)) {
      if ((session.live?.pendingApprovals ?? 0) > 0) this.loadForBypass(session.sessionId);
    }
  }

  private onSessionStatus(sessionId: string, live: SessionLive): void {
    const session = this.state.sessions[sessionId];
    if (session === undefined) {
      this.scheduleRefresh();
      return;
    }
    const previous = session.live;
    this.update((s) => {
      const current = s.sessions[sessionId];
      if (current === undefined) return s;
      return { ...s, sessions: { ...s.sessions, [sessionId]: { ...current, live } } };
    });
    this.announce(sessionId, session.title ?? null, previous, live);
    if (this.state.bypassAll && (live?.pendingApprovals ?? 0) > 0) this.loadForBypass(sessionId);
  }

  /** Called for every status of a known session; nothing without an announcer or a new status. */
  announce(sessionId: string, title: string | null, previous: SessionLive | null | undefined, next: SessionLive): void {
    if (this.announcer === null || asRecord(next) === null) return;
    this.announcer(sessionId, title, previous, next);
  }

  queueEvent(sessionId: string, event: MspEvent): void {
    const held = this.loading.get(sessionId);
    if (held !== undefined) {
      held.push(event);
      return;
    }
    if (this.state.threads[sessionId] === undefined) return;
    const list = this.pending.get(sessionId);
    if (list) list.push(event);
    else this.pending.set(sessionId, [event]);
    if (this.flushHandle === null) this.flushHandle = this.platform.schedule(() => this.flush(), FLUSH_DELAY_MS);
  }

  flush(): void {
    this.flushHandle = null;
    if (this.pending.size === 0) return;
    const batches = [...this.pending.entries()];
    this.pending = new Map();
    this.update((s) => {
      let threads: Record<string, ThreadState> | null = null;
      for (const [id, events] of batches) {
        const thread = s.threads[id];
        if (thread === undefined) continue;
        threads ??= { ...s.threads };
        threads[id] = { ...thread, fold: foldEvents(thread.fold, events) };
      }
      return threads === null ? s : { ...s, threads };
    });
    const sessions = batches.map(([id]) => id);
    this.autoAllow(sessions);
    this.noteEditedFiles(batches);
    const route = this.state.route;
    if (route.kind === "thread" && sessions.includes(route.sessionId)) this.markSeen(route.sessionId);
  }

  noteEditedFiles(batches: ReadonlyArray<readonly [string, readonly MspEvent[]]>): void {
    const describe = this.editedFileOf;
    if (describe === null) return;
    const counts = new Map<string, number>();
    for (const [sessionId, events] of batches) {
      const cwd = this.state.sessions[sessionId]?.cwd;
      if (!cwd) continue;
      for (const event of events) {
        if (event.method !== "item/completed") continue;
        const item = normalizeItem(event.params.item);
        if (item === null || item.kind !== "toolCall" || item.status !== "completed") continue;
        const path = describe(item, cwd);
        if (path === null) continue;
        const key = fileKey(cwd, path);
        counts.set(key, (counts.get(key) ?? 0) + 1);
      }
    }
    if (counts.size === 0) return;
    this.update((s) => {
      const fileVersions = { ...s.fileVersions };
      for (const [key, n] of counts) fileVersions[key] = (fileVersions[key] ?? 0) + n;
      return { ...s, fileVersions };
    });
  }

  // =============================================================================================
  // Records of a thread that loads and the stream both add to

  /** A stored attachment with its address made absolute. */
  stamp(attachment: StoredAttachment): StoredAttachment {
    return { ...attachment, url: this.client.assetUrl(attachment.url) };
  }

  keepAttachments(sessionId: string, attachments: readonly StoredAttachment[]): void {
    this.update((s) => {
      const thread = s.threads[sessionId];
      if (thread === undefined) return s;
      const known = new Set(thread.attachments.map((a) => a.id));
      const added: StoredAttachment[] = [];
      for (const attachment of attachments) {
        if (!asRecord(attachment) || typeof attachment.id !== "string" || known.has(attachment.id)) continue;
        known.add(attachment.id);
        added.push(this.stamp(attachment));
      }
      if (added.length === 0) return s;
      return withThread(s, sessionId, { ...thread, attachments: [...thread.attachments, ...added] });
    });
  }

  /** Runs arrive as the proxy's reply and as stream messages; the id keeps one copy. */
  addShellRun(sessionId: string, run: ShellRun): void {
    if (!asRecord(run) || typeof run.id !== "string") return;
    this.update((s) => {
      const thread = s.threads[sessionId];
      if (thread === undefined || thread.shellRuns.some((r) => r.id === run.id)) return s;
      return withThread(s, sessionId, { ...thread, shellRuns: [...thread.shellRuns, run] });
    });
  }
}
