// The client's one way to its server: a method per operation over one request wrapper, and the
// page's one event stream.

import { normalizeModels, normalizeTitleSettings, type ModelEntry, type TitleSettings } from "../catalog/catalog";
import { asRecord } from "../fold/values";
import { apiUrl, currentConnection, type DaemonConnection } from "./connection";
import { TIMEOUT_MESSAGE, UNREACHABLE_MESSAGE, VarquelError } from "./errors";
import type {
  ApprovalMode,
  Environment,
  Project,
  ProviderId,
  Session,
  ShellRun,
  StreamMessage,
  Transcript,
  WireAttachment,
} from "./types";

export const DEFAULT_TIMEOUT_MS = 60_000;
export const SHELL_PROXY_TIMEOUT_MS = 150_000;
export const WATCHDOG_MS = 70_000;

export type StreamHandler = (message: StreamMessage) => void;

/** What the client needs of an event source. */
export interface EventSourceLike {
  addEventListener(type: string, listener: (event: MessageEvent) => void): void;
  close(): void;
}
export type EventSourceFactory = (url: string, init: { withCredentials: boolean }) => EventSourceLike;

export interface ApiClientOptions {
  connection?: () => DaemonConnection;
  fetch?: typeof fetch;
  eventSource?: EventSourceFactory;
}

type QueryValue = string | number | boolean | null | undefined;

/** "?k=v&..." of the given values, each encoded; absent values are left out; "" with none. */
export function query(params: Record<string, QueryValue>): string {
  const parts: string[] = [];
  for (const [k, v] of Object.entries(params)) {
    if (v === undefined || v === null) continue;
    parts.push(`${encodeURIComponent(k)}=${encodeURIComponent(String(v))}`);
  }
  return parts.length ? `?${parts.join("&")}` : "";
}

const seg = encodeURIComponent;

export interface SendTurnOptions {
  ifBusy?: "steer" | "queue" | string;
  reasoningEffort?: string | null;
  displayText?: string;
  attachments?: WireAttachment[];
}

export interface StartSessionOptions {
  approvalMode?: ApprovalMode | string;
  modelId?: string | null;
  provider?: ProviderId | string;
  mode?: string;
}

export interface ApprovalDecision {
  sessionId: string;
  approvalId: string;
  requirementId?: string;
  choiceId: string;
  feedback?: string;
}

export interface OutputPage {
  content: string;
  encoding: string;
  offsetBytes: number;
  byteLen: number;
  eof: boolean;
  [key: string]: unknown;
}

function defaultEventSource(url: string, init: { withCredentials: boolean }): EventSourceLike {
  return new EventSource(url, init) as unknown as EventSourceLike;
}

export class ApiClient {
  private readonly connection: () => DaemonConnection;
  private readonly fetchImpl: typeof fetch;
  private readonly eventSourceImpl: EventSourceFactory;

  // Event stream state.
  private readonly handlers = new Set<StreamHandler>();
  private source: EventSourceLike | null = null;
  private watchdog: ReturnType<typeof setTimeout> | null = null;
  private connecting = false;

  constructor(options: ApiClientOptions = {}) {
    this.connection = options.connection ?? currentConnection;
    this.fetchImpl = options.fetch ?? ((input, init) => fetch(input, init));
    this.eventSourceImpl = options.eventSource ?? defaultEventSource;
  }

  // -------------------------------------------------------------------------------------------
  // The request wrapper

  async apiRequest<T = unknown>(method: string, path: string, body?: unknown, timeoutMs = DEFAULT_TIMEOUT_MS): Promise<T> {
    const conn = this.connection();
    const controller = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, timeoutMs);
    const headers: Record<string, string> = {};
    if (body !== undefined) headers["content-type"] = "application/json";
    if (conn.token) headers.authorization = `Bearer ${conn.token}`;
    let response: Response;
    try {
      response = await this.fetchImpl(apiUrl(path, conn), {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
        credentials: conn.base ? "include" : "same-origin",
        signal: controller.signal,
      });
    } catch {
      throw new VarquelError(timedOut ? TIMEOUT_MESSAGE : UNREACHABLE_MESSAGE, 0, null);
    } finally {
      clearTimeout(timer);
    }
    let parsed: unknown = null;
    try {
      const text = await response.text();
      if (text) {
        try {
          parsed = JSON.parse(text);
        } catch {
          parsed = null;
        }
      }
    } catch {
      parsed = null;
    }
    if (response.status < 200 || response.status > 299) {
      const r = asRecord(parsed);
      const message = r && typeof r.error === "string" ? r.error : `${method} ${path} failed with ${response.status}.`;
      throw new VarquelError(message, response.status, r && typeof r.kind === "string" ? r.kind : null);
    }
    return parsed as T;
  }

  private get<T = unknown>(path: string): Promise<T> {
    return this.apiRequest<T>("GET", path);
  }

  private async post<T = unknown>(path: string, body: unknown = {}, timeoutMs?: number): Promise<T> {
    return this.apiRequest<T>("POST", path, body, timeoutMs);
  }

  // -------------------------------------------------------------------------------------------
  // Environment, projects and folders

  probeEnvironment(refresh = false): Promise<Environment> {
    return this.get<Environment>(`/api/env${refresh ? "?refresh=1" : ""}`);
  }

  async listProjects(): Promise<Project[]> {
    return field<Project[]>(await this.get("/api/projects"), "projects") ?? [];
  }

  async addProject(cwd: string, options?: { create?: boolean }): Promise<{ cwd: string; warning?: unknown }> {
    const reply = await this.post("/api/projects", { cwd, create: options?.create === true });
    return projectReply(reply);
  }

  async cloneProject(url: string, path: string): Promise<{ cwd: string; warning?: unknown }> {
    return projectReply(await this.post("/api/projects/clone", { url, path }));
  }

  listDirectory(path: string): Promise<unknown> {
    return this.get(`/api/fs/list${query({ path })}`);
  }

  async revealPath(path: string): Promise<void> {
    await this.post("/api/fs/reveal", { path });
  }

  async hideProject(cwd: string): Promise<void> {
    await this.apiRequest("DELETE", `/api/projects${query({ cwd })}`);
  }

  async setPinned(cwd: string, pinned: boolean): Promise<void> {
    await this.apiRequest("PATCH", "/api/projects/pin", { cwd, pinned });
  }

  async setProjectOrder(cwds: string[]): Promise<void> {
    await this.apiRequest("PATCH", "/api/projects/order", { cwds });
  }

  usage(days?: number): Promise<unknown> {
    // 0 means the default range: no query
    return this.get(`/api/usage${query({ days: days || undefined })}`);
  }

  // -------------------------------------------------------------------------------------------
  // Sessions and turns

  async runShellProxy(sessionId: string, command: string): Promise<ShellRun> {
    const reply = await this.post(`/api/sessions/${seg(sessionId)}/shell-proxy`, { command }, SHELL_PROXY_TIMEOUT_MS);
    return field<ShellRun>(reply, "run") as ShellRun;
  }

  async listSessions(options?: { archived?: boolean }): Promise<Session[]> {
    const reply = await this.get(`/api/sessions${options?.archived ? "?archived=1" : ""}`);
    return field<Session[]>(reply, "sessions") ?? [];
  }

  async discover(cwd?: string): Promise<void> {
    await this.post("/api/discover", cwd !== undefined ? { cwd } : {});
  }

  async startSession(cwd: string | null, options: StartSessionOptions = {}): Promise<Session> {
    const reply = await this.post("/api/sessions", {
      cwd,
      approvalMode: options.approvalMode,
      // only when one was chosen
      modelId: options.modelId || undefined,
      provider: options.provider,
      mode: options.mode,
    });
    return field<Session>(reply, "session") as Session;
  }

  loadTranscript(sessionId: string): Promise<Transcript> {
    return this.post<Transcript>(`/api/sessions/${seg(sessionId)}/resume`, {});
  }

  async updateSession(
    sessionId: string,
    patch: { title?: string; archived?: boolean; settled?: boolean },
  ): Promise<Session> {
    return field<Session>(await this.apiRequest("PATCH", `/api/sessions/${seg(sessionId)}`, patch), "session") as Session;
  }

  async sendTurn(
    sessionId: string,
    text: string,
    options: SendTurnOptions = {},
  ): Promise<{ turnId: string | null; disposition: string | null; attachments?: unknown[] }> {
    const reply = asRecord(
      await this.post("/api/turns", {
        sessionId,
        text,
        ifBusy: options.ifBusy,
        // left out for a null effort
        reasoningEffort: options.reasoningEffort ?? undefined,
        displayText: options.displayText,
        attachments: options.attachments,
      }),
    );
    const out: { turnId: string | null; disposition: string | null; attachments?: unknown[] } = {
      turnId: reply && typeof reply.turnId === "string" ? reply.turnId : null,
      disposition: reply && typeof reply.disposition === "string" ? reply.disposition : null,
    };
    if (reply && Array.isArray(reply.attachments)) out.attachments = reply.attachments;
    return out;
  }

  async interruptTurn(sessionId: string, turnId?: string | null): Promise<void> {
    await this.post("/api/turns/interrupt", { sessionId, turnId: turnId ?? undefined });
  }

  async unqueueTurn(sessionId: string, turnId: string): Promise<void> {
    await this.post("/api/turns/unqueue", { sessionId, turnId });
  }

  async decideApproval(decision: ApprovalDecision): Promise<void> {
    await this.post("/api/approvals/decide", decision);
  }

  async answerUserInput(sessionId: string, userInputId: string, answers: unknown): Promise<void> {
    await this.post("/api/user-input/answer", { sessionId, userInputId, answers });
  }

  async cancelUserInput(sessionId: string, userInputId: string): Promise<void> {
    await this.post("/api/user-input/cancel", { sessionId, userInputId });
  }

  async clarifyUserInput(sessionId: string, userInputId: string, content: string): Promise<void> {
    await this.post("/api/user-input/clarify", { sessionId, userInputId, content });
  }

  // -------------------------------------------------------------------------------------------
  // Models and providers

  async listModels(sessionId?: string | null, provider?: string | null, image = false): Promise<ModelEntry[]> {
    const q = query({
      sessionId: sessionId || undefined,
      provider: sessionId ? undefined : provider || undefined,
      mode: image ? "image" : undefined,
    });
    return normalizeModels(await this.get(`/api/models${q}`));
  }

  async listProviders(refresh = false): Promise<unknown[]> {
    return field<unknown[]>(await this.get(`/api/providers${refresh ? "?refresh=true" : ""}`), "providers") ?? [];
  }

  setupProvider(id: string, action: "install" | "login"): Promise<unknown> {
    return this.post(`/api/providers/${seg(id)}/setup`, { action, confirmed: true });
  }

  async setOpenRouterKey(apiKey: string, options: { remember?: boolean; forget?: boolean } = {}): Promise<void> {
    await this.post("/api/providers/openrouter/key", { apiKey, ...options });
  }

  async requestQuorvexCode(email: string): Promise<void> {
    await this.post("/api/providers/quorvex/request-code", { email });
  }

  verifyQuorvexCode(email: string, code: string, remember = false): Promise<unknown> {
    return this.post("/api/providers/quorvex/verify-code", { email, code, remember });
  }

  async disconnectQuorvex(forget = false): Promise<void> {
    await this.post("/api/providers/quorvex/disconnect", { forget });
  }

  quorvexAccount(): Promise<unknown> {
    return this.get("/api/providers/quorvex/account");
  }

  createQuorvexCheckout(pkg: string): Promise<unknown> {
    return this.post("/api/providers/quorvex/checkout", { package: pkg });
  }

  codexAccount(post = false): Promise<unknown> {
    return post
      ? this.apiRequest("POST", "/api/providers/codex/account")
      : this.get("/api/providers/codex/account");
  }

  async getTitleSettings(): Promise<TitleSettings> {
    return normalizeTitleSettings(await this.get("/api/title-settings"));
  }

  async setTitleSettings(patch: { enabled?: boolean; modelId?: string | null }): Promise<TitleSettings> {
    return normalizeTitleSettings(await this.apiRequest("PATCH", "/api/title-settings", patch));
  }

  async setSessionModel(sessionId: string, modelId: string): Promise<void> {
    await this.post(`/api/sessions/${seg(sessionId)}/model`, { model: { modelId } });
  }

  async setApprovalMode(sessionId: string, mode: ApprovalMode | string): Promise<void> {
    await this.post(`/api/sessions/${seg(sessionId)}/approval-mode`, { mode });
  }

  async compact(sessionId: string): Promise<{ noop: boolean; reason: string | null }> {
    const result = asRecord(field(await this.post(`/api/sessions/${seg(sessionId)}/compact`, {}), "result"));
    return {
      noop: result !== null && result.status === "noop",
      reason: result !== null && typeof result.reason === "string" ? result.reason : null,
    };
  }

  async runShell(sessionId: string, command: string): Promise<void> {
    await this.post(`/api/sessions/${seg(sessionId)}/shell`, { command });
  }

  async forkSession(sessionId: string): Promise<Session> {
    return field<Session>(await this.post(`/api/sessions/${seg(sessionId)}/fork`, {}), "session") as Session;
  }

  listSkills(cwd: string, sessionId?: string | null): Promise<unknown> {
    return this.get(`/api/slash${query({ cwd, sessionId: sessionId || undefined })}`);
  }

  async skillBody(cwd: string, id: string): Promise<unknown> {
    return field(await this.get(`/api/slash/skill${query({ cwd, id })}`), "body");
  }

  async openFolder(cwd: string, target: string): Promise<void> {
    await this.post("/api/open", { cwd, target });
  }

  async setReasoningEffort(sessionId: string, effort: string | null): Promise<void> {
    await this.post(`/api/sessions/${seg(sessionId)}/effort`, { reasoningEffort: effort });
  }

  async goal(sessionId: string, action: string, objective?: string): Promise<{ turnId: string | null }> {
    const reply = asRecord(await this.post(`/api/sessions/${seg(sessionId)}/goal`, { action, objective }));
    return { turnId: reply && typeof reply.turnId === "string" ? reply.turnId : null };
  }

  async subagent(
    sessionId: string,
    action: string,
    subagentId: string,
    options: { reason?: string; body?: string } = {},
  ): Promise<void> {
    await this.post(`/api/sessions/${seg(sessionId)}/subagent`, {
      action,
      subagentId,
      reason: options.reason,
      body: options.body,
    });
  }

  async task(sessionId: string, action: string, taskId?: string): Promise<void> {
    await this.post(`/api/sessions/${seg(sessionId)}/tasks`, { action, taskId });
  }

  async workflow(
    sessionId: string,
    action: string,
    workflowRunId: string,
    options: { childId?: string; attempt?: number } = {},
  ): Promise<void> {
    await this.post(`/api/sessions/${seg(sessionId)}/workflow`, {
      action,
      workflowRunId,
      childId: options.childId,
      attempt: options.attempt,
    });
  }

  async readOutput(sessionId: string, itemId: string, outputRef: string, offset = 0): Promise<OutputPage> {
    const reply = await this.get(`/api/sessions/${seg(sessionId)}/output${query({ itemId, outputRef, offset })}`);
    return field<OutputPage>(reply, "output") as OutputPage;
  }

  async planUsage(): Promise<unknown> {
    return field(await this.get("/api/plan-usage"), "usage");
  }

  async getPreferences(): Promise<unknown> {
    return field(await this.get("/api/preferences"), "preferences");
  }

  async savePreferences(patch: Record<string, unknown>): Promise<void> {
    await this.apiRequest("PATCH", "/api/preferences", { preferences: patch });
  }

  // -------------------------------------------------------------------------------------------
  // Files

  listFiles(cwd: string, path: string): Promise<unknown> {
    return this.get(`/api/files/list${query({ cwd, path })}`);
  }

  readFile(cwd: string, path: string): Promise<unknown> {
    return this.get(`/api/files/read${query({ cwd, path })}`);
  }

  writeFile(cwd: string, path: string, content: string, baseMtimeMs: number | null): Promise<unknown> {
    return this.apiRequest("PUT", "/api/files/write", { cwd, path, content, baseMtimeMs });
  }

  async searchFiles(cwd: string, q: string): Promise<unknown[]> {
    return field<unknown[]>(await this.get(`/api/files/search${query({ cwd, q })}`), "files") ?? [];
  }

  async openFileExternally(cwd: string, path: string): Promise<void> {
    await this.post("/api/files/open", { cwd, path });
  }

  /** The address of a file's raw bytes, for the page to load directly. */
  fileUrl(cwd: string, path: string): string {
    return apiUrl(`/api/files/raw${query({ cwd, path })}`, this.connection());
  }

  /** A server-relative address made absolute against the connection. */
  assetUrl(url: string): string {
    return apiUrl(url, this.connection());
  }

  // -------------------------------------------------------------------------------------------
  // Event stream

  subscribe(handler: StreamHandler): () => void {
    this.handlers.add(handler);
    this.connect();
    return () => {
      this.handlers.delete(handler);
      if (this.handlers.size === 0) {
        this.stopWatchdog();
        this.source?.close();
        this.source = null;
      }
    };
  }

  connect(): void {
    if (this.source !== null || this.connecting) return;
    this.connecting = true;
    void this.open();
  }

  private async open(): Promise<void> {
    const conn = this.connection();
    if (conn.token) {
      try {
        await this.apiRequest("POST", "/api/auth", { token: conn.token });
      } catch {
        // the stream is opened anyway and succeeds or fails on the server's terms
      }
    }
    this.connecting = false;
    if (this.source !== null || this.handlers.size === 0) return;
    const source = this.eventSourceImpl(apiUrl("/api/events", conn), { withCredentials: conn.base !== "" });
    const current = () => this.source === source;
    source.addEventListener("varquel", (event) => {
      if (!current()) return;
      this.touch();
      let message: unknown;
      try {
        message = JSON.parse(String(event.data));
      } catch {
        return;
      }
      if (asRecord(message) && typeof (message as { type?: unknown }).type === "string") {
        this.dispatch(message as StreamMessage);
      }
    });
    source.addEventListener("ping", () => {
      if (current()) this.touch();
    });
    source.addEventListener("open", () => {
      if (current()) this.touch();
    });
    source.addEventListener("error", () => {
      if (current()) this.dispatch({ type: "connection", state: "lost" });
    });
    this.source = source;
    this.touch();
  }

  touch(): void {
    this.stopWatchdog();
    this.watchdog = setTimeout(() => this.revive(), WATCHDOG_MS);
  }

  stopWatchdog(): void {
    if (this.watchdog !== null) clearTimeout(this.watchdog);
    this.watchdog = null;
  }

  revive(): void {
    this.stopWatchdog();
    this.source?.close();
    this.source = null;
    this.dispatch({ type: "connection", state: "lost" });
    if (this.handlers.size > 0) this.connect();
  }

  dispatch(message: StreamMessage): void {
    for (const handler of [...this.handlers]) handler(message);
  }
}

function field<T = unknown>(reply: unknown, key: string): T | undefined {
  const r = asRecord(reply);
  return r ? (r[key] as T) : undefined;
}

function projectReply(reply: unknown): { cwd: string; warning?: unknown } {
  const r = asRecord(reply);
  const project = r ? asRecord(r.project) : null;
  return { cwd: project && typeof project.cwd === "string" ? project.cwd : "", warning: r ? r.warning : undefined };
}
