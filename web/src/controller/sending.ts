// The controller's sending side: the composer's send with shell and slash routing, thread starts,
// turns sent with echoes (queued or steered while one runs), stop, unqueue, retry, shell runs,
// fork, compact and fresh threads, and the draft handoff between composers.

import { errorKind, errorMessage } from "../api/errors";
import type { ApprovalMode, AttachmentPreview, ProviderId, ShellRun, StoredAttachment, WireAttachment } from "../api/types";
import { providerOfSession } from "../catalog/catalog";
import { addEcho, dropEcho, emptyFold, makeEcho, settleEcho } from "../fold/fold";
import type { Echo, EchoDisposition } from "../fold/types";
import { MAX_DISMISSED_TURN_ERRORS, switchProvider } from "../prefs/prefs";
import { busyKeys, emptyThreadState, isBusy, withThread, type AppState, type ThreadState } from "../store/state";
import { LiveEventsController } from "./liveEvents";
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

type SendReply = { turnId: string | null; disposition: EchoDisposition };

export abstract class SendingController extends LiveEventsController {
  protected inflightSends = new Set<string>();
  /** The server's reply to each send still on its way, by echo id (for unqueueing before it comes). */
  private sendReplies = new Map<string, Promise<SendReply | null>>();
  private slash: SlashCommands | null = null;

  attachSlash(slash: SlashCommands | null): void {
    this.slash = slash;
  }

  // =============================================================================================
  // Sending

  /** The composer's entry. */
  async send(text: string, options: SendOptions = {}): Promise<boolean> {
    const trimmed = text.trim();
    if (trimmed === "" && !(options.attachments && options.attachments.length > 0)) return false;
    const usable = this.imageModelUsable();
    if (usable !== true && !(await usable)) return false;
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


  /**
   * True at once when nothing stands in the way; else whether the chosen hosted image model is in
   * the model list once it has arrived (false after a toast).
   */
  private imageModelUsable(): true | Promise<boolean> {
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
    const hosted = provider;
    return this.imageModelListed(model).then((listed) => {
      if (!listed) this.chooseImageModelToast(hosted);
      return listed;
    });
  }

  /** Whether the model is in the page's model list, once a list still on its way has arrived. */
  private async imageModelListed(modelId: string | null): Promise<boolean> {
    if (modelId === null) return false;
    await this.modelsSettled();
    return this.state.models.some((m) => m.modelId === modelId);
  }

  private chooseImageModelToast(provider: string): void {
    this.toast("info", "Choose an image model", `Select an available ${PROVIDER_NAMES[provider] ?? provider} image model before generating.`);
  }

  /** The project folder for a new thread, or null (after showing the add-project dialog). */
  newThreadTarget(): string | null {
    const { route, prefs, projects } = this.state;
    const known = (cwd: string | null | undefined): cwd is string => !!cwd && projects.some((p) => p.cwd === cwd);
    // A folder from the address or from storage is used only when the user added it as a project.
    if (route.kind === "new" && route.cwd !== null && !known(route.cwd)) {
      this.toast("error", "That folder is not a project", `Add ${route.cwd} as a project before starting a thread in it.`);
      return null;
    }
    const cwd = [route.kind === "new" ? route.cwd : null, prefs.lastProject, projects[0]?.cwd].find(known) ?? null;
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
        if (!(await this.imageModelListed(modelId))) {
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
          // the old provider's effort and mode stay its own; the new provider's saved ones apply
          if (provider !== prefs.provider) Object.assign(patch, switchProvider(prefs, provider));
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

  /** Runs an operation that must not throw to a view: an unexpected failure counts as false. */
  protected async guard(run: () => Promise<boolean>): Promise<boolean> {
    try {
      return await run();
    } catch {
      return false;
    }
  }
}
