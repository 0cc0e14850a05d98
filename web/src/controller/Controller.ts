// The client's one controller: boot, the project and session lists, thread loading, the reduction
// of the event stream (agent events batched per session and folded every 24 ms), sending with
// echoes, turns, shell runs, fork and compact, and the loaders of models, title settings,
// provider statuses and plan usage that boot and the stream call. Operations return true, false
// or nothing and never throw to the views: failures become toasts.

import type { ApiClient } from "../api/client";
import { errorKind, errorMessage } from "../api/errors";
import type {
  ApprovalMode,
  AttachmentPreview,
  Environment,
  MspEvent,
  ProviderId,
  ReasoningEffort,
  Session,
  SessionLive,
  ShellRun,
  StoredAttachment,
  StreamMessage,
  WireAttachment,
} from "../api/types";
import { providerOfSession } from "../catalog/catalog";
import {
  addEcho,
  dropEcho,
  emptyFold,
  foldEvents,
  foldLoadedTranscript,
  itemTexts,
  makeEcho,
  normalizeItem,
  settleEcho,
} from "../fold/fold";
import type { ApprovalRequest, Echo, EchoDisposition, ThreadFold, ThreadItem } from "../fold/types";
import { asRecord, collapseSpaces } from "../fold/values";
import { MAX_DISMISSED_TURN_ERRORS, type CodeTheme } from "../prefs/prefs";
import type { AppController, Theme } from "../app/controllerApi";
import * as viewOps from "../app/viewOps";
import { ControllerCore } from "../store/controllerCore";
import type { Platform } from "../store/platform";
import { hashToRoute } from "../store/routes";
import {
  busyKeys,
  emptyThreadState,
  isBusy,
  withThread,
  type AppState,
  type PlanUsage,
  type ProviderStatus,
  type SkillsState,
  type ThreadState,
} from "../store/state";
import {
  askToRunMessage,
  compactNoopDetail,
  PROVIDER_NAMES,
  sendKey,
  shellCommandOf,
  shellOutputMessage,
  turnEffort,
  type SendOptions,
} from "./messages";

export type { SendOptions } from "./messages";

/** Delay between the first queued agent event and the flush that folds all queued events. */
export const FLUSH_DELAY_MS = 24;
/** Delay of a scheduled list refresh; later requests within it are absorbed. */
export const REFRESH_DELAY_MS = 150;
/** Skills are fresh this long after a successful load, and after a failed one. */
export const SKILLS_FRESH_MS = 60_000;
export const SKILLS_RETRY_MS = 10_000;

const RELOAD_KINDS = new Set(["sessionNotLoaded", "sessionStreamMismatch"]);
const HOSTED_IMAGE_PROVIDERS = new Set(["quorvex", "openrouter"]);

/** A thread continued with another provider. */
export interface Continuation {
  provider: ProviderId;
  modelId: string | null;
  sourceId: string;
}

/** True: the preferred image provider and model; an object: that provider and model; false: no image thread. */
export type ImageChoice = boolean | { provider: ProviderId | string; modelId: string | null };

export interface DraftExtras {
  attachments?: WireAttachment[];
  previews?: AttachmentPreview[];
}

export interface TakenDraft {
  text: string;
  attachments?: WireAttachment[];
  previews?: AttachmentPreview[];
}

/** A parsed slash command; its shape belongs to the slash-command module. */
export interface ParsedSlash {
  name: string;
  args: string;
}

/**
 * Slash commands and skills, provided by their own module and attached with `attachSlash`. Until
 * one is attached, "/" texts are sent as plain messages.
 */
export interface SlashCommands {
  parse(text: string): ParsedSlash | null;
  /** Whether the command names a known command or skill for the thread (its skills loaded first). */
  resolves(parsed: ParsedSlash, sessionId: string): Promise<boolean>;
  run(text: string, parsed: ParsedSlash, options: SendOptions): Promise<boolean>;
}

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

type SendReply = { turnId: string | null; disposition: EchoDisposition };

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

export class Controller extends ControllerCore implements AppController {
  /** Agent events waiting for the next flush, by session, in the order sessions first queued. */
  protected pending = new Map<string, MspEvent[]>();
  /** Events that arrived while a thread's transcript loads, by session. */
  protected loading = new Map<string, MspEvent[]>();
  /** The number of the newest load of each thread; an older reply is dropped. */
  private loadSeq = new Map<string, number>();
  protected inflightSends = new Set<string>();
  /** The server's reply to each send still on its way, by echo id (for unqueueing before it comes). */
  private sendReplies = new Map<string, Promise<SendReply | null>>();
  protected refreshing: Promise<void> | null = null;
  protected refreshQueued = false;
  protected modelsRevision = 0;
  protected titleSettingsRev = 0;
  protected providerStatusRequest: Promise<boolean> | null = null;
  protected providerStatusQueued: Promise<boolean> | null = null;
  protected skillLoads = new Map<string, Promise<void>>();

  private slash: SlashCommands | null = null;
  private announcer: SessionAnnouncer | null = null;
  private editedFileOf: EditedFileOf | null = null;

  constructor(client: ApiClient, platform?: Platform) {
    super(client, platform);
  }

  attachSlash(slash: SlashCommands | null): void {
    this.slash = slash;
  }

  attachAnnouncer(announcer: SessionAnnouncer | null): void {
    this.announcer = announcer;
  }

  attachEditedFiles(editedFileOf: EditedFileOf | null): void {
    this.editedFileOf = editedFileOf;
  }

  // =============================================================================================
  // Boot

  override async boot(refresh = false): Promise<void> {
    this.update((s) => (s.boot === "loading" && s.bootError === null ? s : { ...s, boot: "loading", bootError: null }));
    await this.preferences.adoptServerCopy();
    let env: Environment;
    try {
      env = await this.client.probeEnvironment(refresh);
      this.update((s) => ({ ...s, env }));
      if (!env.museFound && !env.multiProvider) {
        this.update((s) => ({ ...s, boot: "ready" }));
        return;
      }
      await this.refresh();
      this.update((s) => ({ ...s, boot: "ready" }));
      this.applyRoute(hashToRoute(this.platform.readHash()), false);
    } catch (error) {
      this.update((s) => ({ ...s, boot: "error", bootError: errorMessage(error) }));
      return;
    }
    if (env.museFound && !env.multiProvider) void this.discoverAll(true);
    void this.loadModels();
    void this.loadTitleSettings();
    void this.loadPlanUsage();
    void this.loadProviderStatuses();
  }

  retryBoot(): Promise<void> {
    return this.boot(true);
  }

  // =============================================================================================
  // Lists

  /** Reloads the lists; while a load runs, any number of calls give exactly one more load. */
  refresh(): Promise<void> {
    if (this.refreshing !== null) {
      this.refreshQueued = true;
      return this.refreshing;
    }
    const run = this.loadLists();
    const settled = run.then(
      () => this.refreshDone(),
      (error: unknown) => {
        this.refreshDone();
        if (this.state.boot !== "ready") throw error;
      },
    );
    this.refreshing = settled;
    return settled;
  }

  private refreshDone(): void {
    this.refreshing = null;
    if (this.refreshQueued) {
      this.refreshQueued = false;
      void this.refresh().catch(() => {
        // a failed load before boot finished is reported by boot's own load
      });
    }
  }

  async loadLists(): Promise<void> {
    const [projects, sessions] = await Promise.all([this.client.listProjects(), this.client.listSessions()]);
    const byId: Record<string, Session> = {};
    for (const session of sessions) byId[session.sessionId] = session;
    this.update((s) => ({ ...s, projects, sessions: byId, sessionsLoaded: true }));
  }

  scheduleRefresh(): void {
    if (this.refreshHandle !== null) return;
    this.refreshHandle = this.platform.schedule(() => {
      this.refreshHandle = null;
      void this.refresh().catch(() => {});
    }, REFRESH_DELAY_MS);
  }

  async discoverAll(quiet = false): Promise<void> {
    if (this.state.discovering) return;
    this.update((s) => ({ ...s, discovering: true }));
    try {
      await this.client.discover();
      await this.refresh();
      if (!quiet) this.toast("success", "Threads refreshed");
    } catch (error) {
      if (!quiet) this.toast("error", "Could not refresh threads from Muse", errorMessage(error));
    } finally {
      this.update((s) => ({ ...s, discovering: false }));
    }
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
    void this.refresh().catch(() => {});
    const route = this.state.route;
    if (route.kind === "thread") void this.loadThread(route.sessionId);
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
  // Sending

  /** The composer's entry. */
  async send(text: string, options: SendOptions = {}): Promise<boolean> {
    const trimmed = text.trim();
    if (trimmed === "" && !(options.attachments && options.attachments.length > 0)) return false;
    if (!this.imageModelUsable()) return false;
    const targetId = options.sessionId ?? this.routedThread();
    if (!options.raw && trimmed !== "" && !this.isGeneralChat(targetId)) {
      const command = shellCommandOf(trimmed);
      if (command !== null) return this.runShell(command, options.sessionId);
      const parsed = this.slash?.parse(trimmed) ?? null;
      if (parsed !== null && this.slash !== null) {
        const { steer, queue, attachments, previews, sessionId } = options;
        return this.guard(() => this.slash!.run(trimmed, parsed, { steer, queue, attachments, previews, sessionId }));
      }
    }
    const { steer, queue, attachments, previews, displayText, sessionId } = options;
    return this.deliver(trimmed, { steer, queue, attachments, previews, displayText, sessionId });
  }

  /** The open thread's session id, or undefined. */
  private routedThread(): string | undefined {
    const route = this.state.route;
    return route.kind === "thread" ? route.sessionId : undefined;
  }

  /** False (after a toast) when an image would be made with a hosted provider and no usable model. */
  private imageModelUsable(): boolean {
    const { route, sessions, prefs, models } = this.state;
    const session = route.kind === "thread" ? sessions[route.sessionId] : undefined;
    let provider: string | null = null;
    let model: string | null = null;
    if (session?.mode === "image") {
      provider = providerOfSession(session.sessionId);
      model = session.modelId ?? null;
    } else if (route.kind === "image") {
      provider = prefs.imageProvider;
      model = prefs.imageModelId;
    }
    if (provider === null || !HOSTED_IMAGE_PROVIDERS.has(provider)) return true;
    if (model !== null && models.some((m) => m.modelId === model)) return true;
    this.chooseImageModelToast(provider);
    return false;
  }

  private chooseImageModelToast(provider: string): void {
    this.toast("info", "Choose an image model", `Select an available ${PROVIDER_NAMES[provider] ?? provider} image model before generating.`);
  }

  /** The project folder for a new thread, or null (after showing the add-project dialog). */
  newThreadTarget(): string | null {
    const { route, prefs, projects } = this.state;
    const cwd = (route.kind === "new" ? route.cwd : null) ?? prefs.lastProject ?? projects[0]?.cwd ?? null;
    if (cwd !== null) return cwd;
    this.toast("info", "Add a project first", "Pick the folder Muse should work in.");
    this.update((s) => (s.addProjectOpen ? s : { ...s, addProjectOpen: true }));
    return null;
  }

  /** Sends to the target thread, or starts a thread whose first message this is. */
  async deliver(text: string, options: SendOptions = {}): Promise<boolean> {
    const target = options.sessionId ?? this.routedThread();
    if (target !== undefined) return this.sendToThread(target, text, options, false);
    let cwd: string | null = null;
    if (!this.isGeneralChat()) {
      cwd = this.newThreadTarget();
      if (cwd === null) return false;
    }
    const image = this.state.route.kind === "image";
    return this.startThread(
      cwd,
      options.displayText ?? text,
      (sessionId) => this.sendToThread(sessionId, text, options, false),
      { attachments: options.attachments, previews: options.previews },
      undefined,
      image,
    );
  }

  prefillComposer(key: string, text: string): void {
    this.update((s) => ({ ...s, draftHandoff: { key, text, attachments: [], previews: [] } }));
  }

  /** The text waiting for the composer with that key, once; null when there is none for it. */
  takeDraftHandoff(key: string): TakenDraft | null {
    const draft = this.state.draftHandoff;
    if (draft === null || draft.key !== key) return null;
    this.update((s) => ({ ...s, draftHandoff: null }));
    const taken: TakenDraft = { text: draft.text };
    if (draft.attachments.length > 0) taken.attachments = draft.attachments;
    if (draft.previews.length > 0) taken.previews = draft.previews;
    return taken;
  }

  async startThread(
    cwd: string | null,
    firstText: string,
    firstSend: (sessionId: string) => Promise<boolean>,
    extras: DraftExtras = {},
    continuation?: Continuation,
    image: ImageChoice = false,
  ): Promise<boolean> {
    if (isBusy(this.state, busyKeys.start)) return false;
    this.setBusy(busyKeys.start, true);
    try {
      const prefs = this.state.prefs;
      const choice =
        image === true ? { provider: prefs.imageProvider as string, modelId: prefs.imageModelId } : image === false ? null : image;
      const provider = (choice?.provider ?? continuation?.provider ?? prefs.provider) as ProviderId;
      const modelId = choice ? choice.modelId : continuation ? continuation.modelId : prefs.defaultModelId;
      if (choice && HOSTED_IMAGE_PROVIDERS.has(provider)) {
        if (modelId === null || !this.state.models.some((m) => m.modelId === modelId)) {
          this.chooseImageModelToast(provider);
          return false;
        }
      }
      let approvalMode: ApprovalMode = "onRequest";
      if (!continuation && cwd !== null) {
        if (provider === "muse") approvalMode = this.defaultModeFor("muse");
        else if (provider === "codex" && this.defaultModeFor("codex") === "promptUnmatched") approvalMode = "promptUnmatched";
      }
      try {
        const session = await this.client.startSession(cwd, {
          mode: choice ? "image" : cwd === null ? "chat" : "project",
          provider,
          approvalMode,
          ...(modelId ? { modelId } : {}),
        });
        const id = session.sessionId;
        this.update((s) => {
          const fold = emptyFold();
          fold.meta = { ...fold.meta, modelId: session.modelId ?? modelId ?? null, approvalMode };
          const thread: ThreadState = { ...emptyThreadState(), load: "ready", fold };
          return withThread({ ...s, sessions: { ...s.sessions, [id]: session } }, id, thread);
        });
        const patch: Partial<AppState["prefs"]> = {};
        if (continuation) {
          patch.provider = provider;
          patch.defaultModelId = modelId;
          patch.continuations = { ...prefs.continuations, [id]: continuation.sourceId };
        }
        if (cwd !== null) patch.lastProject = cwd;
        if (Object.keys(patch).length > 0) this.setPrefs(patch);
        this.openThread(id);
        const sent = await firstSend(id);
        if (!sent) {
          this.update((s) => ({
            ...s,
            draftHandoff: { key: id, text: firstText, attachments: extras.attachments ?? [], previews: extras.previews ?? [] },
          }));
        }
        return true;
      } catch (error) {
        this.toast("error", "Could not start a thread", errorMessage(error), this.providerSetupAction());
        return false;
      }
    } finally {
      this.setBusy(busyKeys.start, false);
    }
  }

  private providerSetupAction() {
    return { label: "Provider setup", run: () => this.navigate({ kind: "settings" }) };
  }

  private readOnlyToast(thread: ThreadState): void {
    this.toast("info", "This thread is read-only here", thread.readOnlyReason ?? "Another Muse session has it open.");
  }

  async sendToThread(sessionId: string, text: string, options: SendOptions = {}, retry = false): Promise<boolean> {
    const thread = this.state.threads[sessionId];
    if (thread === undefined) return false;
    if (thread.readOnly) {
      this.readOnlyToast(thread);
      return false;
    }
    const key = sendKey(sessionId, text, options);
    if (this.inflightSends.has(key)) return true;
    this.inflightSends.add(key);
    const busy = thread.fold.activeTurnId !== null || options.queue === true;
    const echo: Echo = makeEcho(options.displayText ?? text, this.platform.now(), options.previews);
    echo.disposition = busy ? (options.steer ? "steered" : "queued") : "sending";
    this.patchFold(sessionId, (fold) => addEcho(fold, echo));
    let settle: (reply: SendReply | null) => void = () => {};
    this.sendReplies.set(echo.localId, new Promise((resolve) => (settle = resolve)));
    try {
      const provider = providerOfSession(sessionId);
      const imageThread = this.state.sessions[sessionId]?.mode === "image";
      const effort = turnEffort(provider, this.defaultEffortFor(provider), imageThread);
      const reply = await this.client.sendTurn(sessionId, text, {
        ...(busy ? { ifBusy: options.steer ? "steer" : "queue" } : {}),
        ...(effort !== undefined ? { reasoningEffort: effort } : {}),
        ...(options.displayText !== undefined ? { displayText: options.displayText } : {}),
        ...(options.attachments && options.attachments.length > 0 ? { attachments: options.attachments } : {}),
      });
      const disposition: EchoDisposition =
        reply.disposition === "queued" || reply.disposition === "steered" ? reply.disposition : "started";
      const turnId = reply.turnId;
      this.patchFold(sessionId, (fold) => {
        let next = settleEcho(fold, echo.localId, turnId, disposition);
        if (disposition === "started" && turnId && next.activeTurnId === null && !next.turns[turnId]?.terminal) {
          const turn = next.turns[turnId];
          next = {
            ...next,
            activeTurnId: turnId,
            turns: { ...next.turns, [turnId]: { ...turn, turnId, startedAt: turn?.startedAt ?? this.platform.now() } },
          };
        }
        return next;
      });
      if (Array.isArray(reply.attachments)) this.keepAttachments(sessionId, reply.attachments as StoredAttachment[]);
      settle({ turnId, disposition });
      return true;
    } catch (error) {
      this.patchFold(sessionId, (fold) => dropEcho(fold, echo.localId));
      settle(null);
      if (!retry && RELOAD_KINDS.has(errorKind(error) ?? "")) {
        await this.loadThread(sessionId);
        this.inflightSends.delete(key);
        return this.sendToThread(sessionId, text, options, true);
      }
      this.toast("error", "Message not sent", errorMessage(error), this.providerSetupAction());
      return false;
    } finally {
      this.sendReplies.delete(echo.localId);
      this.inflightSends.delete(key);
    }
  }

  // =============================================================================================
  // Turns

  async stop(sessionId: string): Promise<boolean> {
    const key = busyKeys.stop(sessionId);
    if (isBusy(this.state, key)) return false;
    this.setBusy(key, true);
    try {
      const turnId = this.state.threads[sessionId]?.fold.activeTurnId ?? null;
      await this.client.interruptTurn(sessionId, turnId);
      return true;
    } catch (error) {
      this.toast("error", "Could not stop the turn", errorMessage(error));
      return false;
    } finally {
      this.setBusy(key, false);
    }
  }

  /**
   * Takes a queued message back. One whose send has not been answered yet waits for its turn id
   * and is then unqueued on the server, so it is never just hidden while the server still runs it.
   */
  async unqueue(sessionId: string, echo: Echo): Promise<boolean> {
    const current = this.state.threads[sessionId]?.fold.echoes.find((e) => e.localId === echo.localId);
    let turnId = current?.turnId ?? echo.turnId;
    if (!turnId) {
      const waiting = this.sendReplies.get(echo.localId);
      if (waiting === undefined) {
        this.patchFold(sessionId, (fold) => dropEcho(fold, echo.localId));
        return true;
      }
      const reply = await waiting;
      if (reply === null) return false; // the send failed: its echo is gone and nothing runs
      if (!reply.turnId || reply.disposition !== "queued") {
        this.toast("info", "That message already started");
        return false;
      }
      turnId = reply.turnId;
    }
    try {
      await this.client.unqueueTurn(sessionId, turnId);
      this.patchFold(sessionId, (fold) => dropEcho(fold, echo.localId));
      return true;
    } catch (error) {
      this.toast("info", "That message already started", errorMessage(error));
      return false;
    }
  }

  dismissTurnError(sessionId: string, turnId: string | null | undefined): void {
    if (!turnId) return;
    const entry = `${sessionId}:${turnId}`;
    const list = this.state.prefs.dismissedTurnErrors;
    if (!list.includes(entry)) this.setPrefs({ dismissedTurnErrors: [...list, entry].slice(-MAX_DISMISSED_TURN_ERRORS) });
    this.patchFold(sessionId, (fold) => {
      const turn = fold.turns[turnId];
      if (turn === undefined || turn.error === undefined) return fold;
      const { error: _dropped, ...rest } = turn;
      return { ...fold, turns: { ...fold.turns, [turnId]: { ...rest, dismissed: true } } };
    });
  }

  async retryTurn(
    sessionId: string,
    text: string,
    options: Pick<SendOptions, "queue" | "attachments" | "previews"> = {},
  ): Promise<boolean> {
    const { queue, attachments, previews } = options;
    const sendOptions: SendOptions = { queue, attachments, previews, sessionId };
    const parsed = this.slash?.parse(text) ?? null;
    if (parsed !== null && this.slash !== null && this.state.sessions[sessionId]?.cwd) {
      const slash = this.slash;
      const known = await slash.resolves(parsed, sessionId).catch(() => false);
      if (known) return this.guard(() => slash.run(text, parsed, sendOptions));
    }
    return this.sendToThread(sessionId, text, { queue, attachments, previews }, false);
  }

  // =============================================================================================
  // Shell runs

  async runShell(command: string, sessionId?: string): Promise<boolean> {
    const target = sessionId ?? this.routedThread();
    if (target === undefined) {
      const cwd = this.newThreadTarget();
      if (cwd === null) return false;
      return this.startThread(cwd, `!${command}`, (id) => this.runShell(command, id));
    }
    const thread = this.state.threads[target];
    if (thread === undefined) return false;
    if (thread.readOnly) {
      this.readOnlyToast(thread);
      return false;
    }
    const key = busyKeys.shell(target);
    if (isBusy(this.state, key)) return false;
    this.setBusy(key, true);
    try {
      const run = await this.client.runShellProxy(target, command);
      this.addShellRun(target, run);
      return true;
    } catch (error) {
      this.toast("error", "Command not run", errorMessage(error));
      return false;
    } finally {
      this.setBusy(key, false);
    }
  }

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

  sendShellOutput(sessionId: string, run: ShellRun): Promise<boolean> {
    const { text, displayText } = shellOutputMessage(run);
    return this.sendToThread(sessionId, text, { displayText }, false);
  }

  askToRun(sessionId: string, command: string): Promise<boolean> {
    return this.sendToThread(sessionId, askToRunMessage(command), {}, false);
  }

  // =============================================================================================
  // Fork, compact, fresh threads

  async fork(sessionId: string): Promise<boolean> {
    const key = busyKeys.fork(sessionId);
    if (isBusy(this.state, key)) return false;
    this.setBusy(key, true);
    try {
      const session = await this.client.forkSession(sessionId);
      this.upsertSession(session);
      this.openThread(session.sessionId);
      this.toast("success", "Forked into a new thread", "The original thread stays as it was.");
      return true;
    } catch (error) {
      const detail =
        errorKind(error) === "forkBoundaryInvalid"
          ? "Muse could not find a point in this thread to fork it at."
          : errorMessage(error);
      this.toast("error", "Could not fork the thread", detail);
      return false;
    } finally {
      this.setBusy(key, false);
    }
  }

  async compact(sessionId: string): Promise<boolean> {
    try {
      const result = await this.client.compact(sessionId);
      if (result.noop) {
        this.toast("info", "Nothing to compact yet", compactNoopDetail(result.reason));
        return false;
      }
      this.toast("info", "Compacting context", "Muse will summarize earlier turns to free up the context window.");
      return true;
    } catch (error) {
      this.toast("error", "Could not compact the context", errorMessage(error));
      return false;
    }
  }

  async freshThread(sessionId: string, text?: string, extras: DraftExtras = {}): Promise<boolean> {
    const session = this.state.sessions[sessionId];
    const mode = session?.mode;
    const general = mode === "chat" || mode === "image";
    const cwd = general ? null : (session?.cwd ?? null);
    if (!general && cwd === null) {
      this.toast("error", "Could not start a new thread", "That thread's project is not known here.");
      return false;
    }
    let choice: ImageChoice = false;
    if (mode === "image") {
      const provider = providerOfSession(sessionId);
      choice = { provider: HOSTED_IMAGE_PROVIDERS.has(provider) ? provider : "codex", modelId: session?.modelId ?? null };
    }
    const hasAttachments = (extras.attachments?.length ?? 0) > 0;
    if (!text && !hasAttachments) {
      if (typeof choice === "object") {
        this.setPrefs({ imageProvider: choice.provider as AppState["prefs"]["imageProvider"], imageModelId: choice.modelId });
        this.newImage();
      } else if (mode === "chat") this.newChat();
      else this.navigate({ kind: "new", cwd });
      return true;
    }
    const body = text ?? "";
    return this.startThread(cwd, body, (id) => this.retryTurn(id, body, extras), extras, undefined, choice);
  }

  async compactAndRetry(sessionId: string, text: string, options: Pick<SendOptions, "attachments" | "previews"> = {}): Promise<boolean> {
    if (this.state.sessions[sessionId]?.mode === "image") return this.freshThread(sessionId, text, options);
    const started = await this.compact(sessionId);
    if (started && text) return this.retryTurn(sessionId, text, { ...options, queue: true });
    return started;
  }

  // =============================================================================================
  // Approvals answered automatically

  async decide(request: ApprovalRequest, choiceId: string, feedback: string | null = null, resolvedBy = "user"): Promise<void> {
    const key = busyKeys.approval(request.approvalId);
    if (isBusy(this.state, key)) return;
    this.setBusy(key, true);
    const sessionId = request.sessionId ?? "";
    const choice = (request.availableChoices ?? []).map(asRecord).find((c) => c?.choiceId === choiceId);
    const decision = typeof choice?.decision === "string" ? choice.decision : "approved";
    this.patchFold(sessionId, (fold) => {
      const { [request.approvalId]: _taken, ...approvals } = fold.approvals;
      return { ...fold, approvals, resolved: { ...fold.resolved, [request.approvalId]: { decision, resolvedBy } } };
    });
    try {
      await this.client.decideApproval({
        sessionId,
        approvalId: request.approvalId,
        ...(request.currentRequirementId !== undefined ? { requirementId: request.currentRequirementId } : {}),
        choiceId,
        // the server takes null for "no feedback"
        feedback: feedback as unknown as string,
      });
    } catch (error) {
      const kind = errorKind(error);
      if (kind === "approvalAlreadyResolved" || kind === "approvalNotFound") return;
      this.restoreApproval(request);
      if (kind === "approvalRequirementStale") {
        this.toast("info", "The request changed", "Review the updated request and decide again.");
      } else {
        this.toast("error", "Decision not sent", errorMessage(error));
      }
    } finally {
      this.setBusy(key, false);
    }
  }

  restoreApproval(request: ApprovalRequest): void {
    this.patchFold(request.sessionId ?? "", (fold) => {
      const { [request.approvalId]: _gone, ...resolved } = fold.resolved;
      return { ...fold, resolved, approvals: { ...fold.approvals, [request.approvalId]: request } };
    });
  }

  /** The first allowing choice that adds no rule, or null. */
  allowOnce(request: ApprovalRequest): string | null {
    for (const raw of request.availableChoices ?? []) {
      const choice = asRecord(raw);
      if (choice && choice.decision === "approved" && choice.rulePreview == null && typeof choice.choiceId === "string") {
        return choice.choiceId;
      }
    }
    return null;
  }

  bypassArmed(sessionId: string): boolean {
    if (this.isGeneralChat(sessionId) || providerOfSession(sessionId) !== "muse") return false;
    return this.state.bypassAll || this.state.bypassThreads.includes(sessionId);
  }

  setBypassAll(on: boolean): void {
    this.update((s) => (s.bypassAll === on ? s : { ...s, bypassAll: on }));
    if (!on) return;
    this.autoAllow(Object.keys(this.state.threads));
    for (const session of Object.values(this.state.sessions)) {
      if ((session.live?.pendingApprovals ?? 0) > 0) this.loadForBypass(session.sessionId);
    }
  }

  setThreadBypass(sessionId: string, on: boolean): void {
    this.update((s) => {
      const has = s.bypassThreads.includes(sessionId);
      if (has === on) return s;
      return { ...s, bypassThreads: on ? [...s.bypassThreads, sessionId] : s.bypassThreads.filter((id) => id !== sessionId) };
    });
    if (on) this.autoAllow([sessionId]);
  }

  clearThreadBypass(): void {
    this.update((s) => (s.bypassThreads.length === 0 ? s : { ...s, bypassThreads: [] }));
  }

  loadForBypass(sessionId: string): void {
    const thread = this.state.threads[sessionId];
    if (thread === undefined) void this.loadThread(sessionId);
    else if (thread.load === "ready") this.autoAllow([sessionId]);
  }

  /** Answers the pending approvals of armed threads with their allow-once choice. */
  autoAllow(sessionIds: readonly string[]): void {
    for (const sessionId of new Set(sessionIds)) {
      const thread = this.state.threads[sessionId];
      if (thread === undefined || thread.readOnly || !this.bypassArmed(sessionId)) continue;
      for (const request of Object.values(thread.fold.approvals)) {
        const choiceId = this.allowOnce(request);
        if (choiceId === null || isBusy(this.state, busyKeys.approval(request.approvalId))) continue;
        void this.decide({ ...request, sessionId: request.sessionId ?? sessionId }, choiceId, null, "bypass");
      }
    }
  }

  // =============================================================================================
  // Models, title settings, provider statuses, plan usage

  defaultEffortFor(provider: ProviderId): ReasoningEffort | null {
    const { providerEfforts, provider: current, effort } = this.state.prefs;
    if (Object.prototype.hasOwnProperty.call(providerEfforts, provider)) return providerEfforts[provider] ?? null;
    return provider === current ? effort : null;
  }

  defaultModeFor(provider: ProviderId): ApprovalMode {
    const { providerModes, provider: current, defaultMode } = this.state.prefs;
    const saved = providerModes[provider];
    if (saved) return saved;
    return provider === current ? defaultMode : "onRequest";
  }

  override reloadModels(): void {
    void this.loadModels();
  }

  async loadModels(): Promise<void> {
    const revision = ++this.modelsRevision;
    const { route, sessions, prefs } = this.state;
    const threadId = route.kind === "thread" ? route.sessionId : null;
    const image = route.kind === "image" || (threadId !== null && sessions[threadId]?.mode === "image");
    const provider = threadId !== null ? providerOfSession(threadId) : route.kind === "image" ? prefs.imageProvider : prefs.provider;
    this.update((s) => (s.models.length === 0 ? s : { ...s, models: [] }));
    let models: AppState["models"] = [];
    try {
      models = await this.client.listModels(threadId, threadId === null ? provider : null, image);
    } catch {
      models = [];
    }
    if (this.modelsRevision === revision) this.update((s) => (s.models.length === 0 && models.length === 0 ? s : { ...s, models }));
  }

  override async loadTitleSettings(): Promise<void> {
    const revision = ++this.titleSettingsRev;
    try {
      const settings = await this.client.getTitleSettings();
      if (this.titleSettingsRev === revision) this.update((s) => ({ ...s, titleSettings: settings }));
    } catch {
      // the settings stay as they were
    }
  }

  loadProviderStatuses(refresh = false): Promise<boolean> {
    if (this.providerStatusRequest !== null) {
      if (!refresh) return this.providerStatusRequest;
      this.providerStatusQueued ??= this.providerStatusRequest.then(() => {
        this.providerStatusQueued = null;
        return this.loadProviderStatuses(true);
      });
      return this.providerStatusQueued;
    }
    const request = this.client.listProviders(refresh).then(
      (providers) => {
        this.update((s) => ({ ...s, providerStatuses: providers as ProviderStatus[] }));
        return true;
      },
      () => {
        if (refresh) {
          this.toast("info", "Provider status unavailable", "Could not refresh. Existing allowance readings may be out of date.");
        }
        return false;
      },
    );
    const held = request.finally(() => {
      if (this.providerStatusRequest === held) this.providerStatusRequest = null;
    });
    this.providerStatusRequest = held;
    return held;
  }

  async loadPlanUsage(): Promise<void> {
    try {
      const usage = asRecord(await this.client.planUsage());
      if (usage && typeof usage.observedAtMs === "number") this.takePlanUsage(usage as PlanUsage);
    } catch {
      // a reading comes with the next plan-usage message
    }
  }

  takePlanUsage(usage: PlanUsage): void {
    this.update((s) => (s.planUsage !== null && s.planUsage.observedAtMs > usage.observedAtMs ? s : { ...s, planUsage: usage }));
  }

  // =============================================================================================
  // Skills (the list the slash menu and the "skill/changed" notification use)

  private routeProvider(): ProviderId {
    const id = this.routedThread();
    return id !== undefined ? providerOfSession(id) : this.state.prefs.provider;
  }

  /** The open thread's session id when its session works in that folder. */
  skillSession(cwd: string): string | undefined {
    const id = this.routedThread();
    return id !== undefined && this.state.sessions[id]?.cwd === cwd ? id : undefined;
  }

  loadSkills(cwd: string): Promise<void> {
    if (this.routeProvider() !== "muse") return Promise.resolve();
    const running = this.skillLoads.get(cwd);
    if (running) return running;
    const state = this.state.skills[cwd];
    if (state && state.loadedAt) {
      const fresh = state.status === "ready" ? SKILLS_FRESH_MS : SKILLS_RETRY_MS;
      if (this.platform.now() - state.loadedAt < fresh) return Promise.resolve();
    }
    const load = this.fetchSkills(cwd, state).finally(() => this.skillLoads.delete(cwd));
    this.skillLoads.set(cwd, load);
    return load;
  }

  async fetchSkills(cwd: string, previous: SkillsState | undefined): Promise<void> {
    const skills = previous?.skills ?? [];
    this.setSkills(cwd, { status: "loading", skills, error: null, loadedAt: previous?.loadedAt ?? 0 });
    try {
      const reply = asRecord(await this.client.listSkills(cwd, this.skillSession(cwd)));
      const error = typeof reply?.error === "string" && reply.error ? reply.error : null;
      const list = Array.isArray(reply?.skills) ? (reply.skills as unknown[]) : [];
      this.setSkills(cwd, { status: error ? "error" : "ready", skills: list, error, loadedAt: this.platform.now() });
    } catch (error) {
      this.setSkills(cwd, { status: "error", skills, error: errorMessage(error), loadedAt: this.platform.now() });
    }
  }

  setSkills(cwd: string, skills: SkillsState): void {
    this.update((s) => ({ ...s, skills: { ...s.skills, [cwd]: skills } }));
  }

  async refreshSkillsFor(sessionId: string): Promise<void> {
    const cwd = this.state.sessions[sessionId]?.cwd;
    if (!cwd) return;
    const state = this.state.skills[cwd];
    if (state === undefined) return;
    this.setSkills(cwd, { ...state, loadedAt: 0 });
    await this.loadSkills(cwd);
  }

  // =============================================================================================
  // The app root's operations

  setTheme(theme: Theme): void {
    viewOps.setTheme(this, theme);
  }

  setCodeTheme(theme: CodeTheme): void {
    viewOps.setCodeTheme(this, theme);
  }

  setZoom(factor: number): void {
    viewOps.setZoom(this, factor);
  }

  zoomIn(): void {
    viewOps.zoomIn(this);
  }

  zoomOut(): void {
    viewOps.zoomOut(this);
  }

  resetZoom(): void {
    viewOps.resetZoom(this);
  }

  toggleSidebar(): void {
    viewOps.toggleSidebar(this);
  }

  setPaletteOpen(open: boolean): void {
    this.update((s) => (s.paletteOpen === open ? s : { ...s, paletteOpen: open }));
  }

  /** Shows or hides the files panel; nothing in a general chat, which has no files. */
  toggleFiles(open?: boolean): void {
    if (this.isGeneralChat()) return;
    this.setPrefs({ filesOpen: open ?? !this.state.prefs.filesOpen });
  }

  // =============================================================================================

  /** Runs an operation that must not throw to a view: an unexpected failure counts as false. */
  private async guard(run: () => Promise<boolean>): Promise<boolean> {
    try {
      return await run();
    } catch {
      return false;
    }
  }
}
