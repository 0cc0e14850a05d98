// One command-line agent process spoken to over the Agent Client Protocol (JSON-RPC on its
// standard streams), through the protocol's SDK. This module is loaded on the first agent call, so
// that a server that has not run an agent yet never loads the SDK.
import { spawn, type ChildProcess } from "node:child_process";
import { Readable, Writable } from "node:stream";
import { client, ndJsonStream, PROTOCOL_VERSION, RequestError } from "@agentclientprotocol/sdk/unstable";
import type * as acp from "@agentclientprotocol/sdk/unstable";
import { watchChild } from "./reaper.ts";
import { EXT, PromptClock, TurnMapper, answerSummary, outcomeOfStop, tokenUsageOf, type Answer } from "./acpMap.ts";
import type { AgentSink, TurnInput, TurnOutcome } from "./types.ts";

type Json = Record<string, unknown>;

export interface Extensions {
  steer?: boolean;
  controls?: boolean;
  feedback?: boolean;
}

export interface SpawnSpec {
  exe: string;
  args: string[];
  cwd: string;
  env: NodeJS.ProcessEnv;
  label: string;
}

// The turn a process is working on: where its updates and requests go.
interface TurnHandler {
  mapper: TurnMapper;
  sink: AgentSink;
  clock: PromptClock;
  approvals: Map<string, { resolve: (r: acp.RequestPermissionResponse) => void; toolCallId: string; feedback: string | null }>;
  questions: Map<string, { resolve: (r: acp.CreateElicitationResponse) => void; form: (a: Answer[]) => Json; own: boolean }>;
}

const AUTH_REQUIRED = -32000;
const INIT_MS = Number(process.env.OSTRAVINE_AGENT_INIT_MS) > 0 ? Number(process.env.OSTRAVINE_AGENT_INIT_MS) : 30_000;
const TERMINAL_LIMIT = 1 << 20;

const isRecord = (v: unknown): v is Json => !!v && typeof v === "object" && !Array.isArray(v);

export function isAuthError(e: unknown): boolean {
  return e instanceof RequestError ? e.code === AUTH_REQUIRED : isRecord(e) && e.code === AUTH_REQUIRED;
}

export class AgentProcess {
  readonly child: ChildProcess;
  private conn: ReturnType<ReturnType<typeof client>["connect"]>;
  readonly ready: Promise<acp.InitializeResponse>;
  readonly exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>;
  exitInfo: { code: number | null; signal: NodeJS.Signals | null } | null = null;
  lastStderr = "";
  acpSessionId: string | null = null;
  configOptions: acp.SessionConfigOption[] = [];
  ext: Extensions = {};
  caps: acp.AgentCapabilities = {};
  turn: TurnHandler | null = null;
  // Updates replayed by session/load describe history we already hold.
  private replaying = false;
  private terminals = new Map<string, Terminal>();
  private nextTerminal = 0;

  constructor(
    private spec: SpawnSpec,
    version: string,
  ) {
    const [file, args, verbatim] = commandLine(spec.exe, spec.args);
    this.child = spawn(file, args, {
      cwd: spec.cwd,
      env: spec.env,
      stdio: ["pipe", "pipe", "pipe"],
      detached: process.platform !== "win32",
      windowsHide: true,
      windowsVerbatimArguments: verbatim,
    });
    watchChild(this.child);
    live.add(this);
    this.exited = new Promise((resolve) => {
      this.child.on("error", (e) => {
        this.lastStderr ||= e.message;
        // a program that could not be started never closes: it ends here
        if (this.child.pid === undefined && !this.exitInfo) {
          live.delete(this);
          this.exitInfo = { code: null, signal: null };
          resolve(this.exitInfo);
        }
      });
      this.child.on("close", (code, signal) => {
        live.delete(this);
        this.exitInfo = { code, signal };
        for (const t of this.terminals.values()) t.kill();
        resolve(this.exitInfo);
      });
    });
    this.child.stdin!.on("error", () => {});
    this.child.stderr!.setEncoding("utf8");
    this.child.stderr!.on("data", (d: string) => {
      const lines = d.split(/\r?\n/).filter((l) => l.trim());
      if (lines.length) this.lastStderr = lines[lines.length - 1]!.slice(0, 300);
    });
    const app = client({ name: "ostravine" })
      .onNotification("session/update", ({ params }) => this.onUpdate(params))
      .onRequest("session/request_permission", ({ params }) => this.onPermission(params))
      .onRequest("elicitation/create", ({ params }) => this.onQuestion(params))
      .onRequest("terminal/create", ({ params }) => this.terminalCreate(params))
      .onRequest("terminal/output", ({ params }) => this.terminal(params.terminalId).snapshot())
      .onRequest("terminal/wait_for_exit", ({ params }) => this.terminal(params.terminalId).exit)
      .onRequest("terminal/kill", ({ params }) => {
        this.terminal(params.terminalId).kill();
        return {};
      })
      .onRequest("terminal/release", ({ params }) => {
        this.terminals.get(params.terminalId)?.kill();
        this.terminals.delete(params.terminalId);
        return {};
      })
      .onNotification(EXT.msp, (p: unknown) => p, ({ params }) => {
        if (!isRecord(params) || typeof params.method !== "string" || this.replaying) return;
        this.turn?.sink.emit(params.method, isRecord(params.params) ? params.params : {});
      })
      .onNotification(EXT.allowance, (p: unknown) => p, ({ params }) => {
        if (isRecord(params)) this.turn?.sink.allowance?.(params);
      });
    const stream = ndJsonStream(
      Writable.toWeb(this.child.stdin!) as WritableStream<Uint8Array>,
      Readable.toWeb(this.child.stdout!) as unknown as ReadableStream<Uint8Array>,
    );
    this.conn = app.connect(stream);
    const init = this.conn.agent
      .request("initialize", {
        protocolVersion: PROTOCOL_VERSION,
        clientCapabilities: {
          fs: { readTextFile: false, writeTextFile: false },
          terminal: true,
          elicitation: { form: {} },
        },
        clientInfo: { name: "ostravine", title: "Ostravine", version },
      })
      .then((r) => {
        this.caps = r.agentCapabilities ?? {};
        const ours = isRecord(this.caps._meta) ? this.caps._meta.ostravine : undefined;
        if (isRecord(ours)) this.ext = { steer: ours.steer === true, controls: ours.controls === true, feedback: ours.feedback === true };
        return r;
      });
    // A program that is no protocol agent (or needs a flag to be one) never answers.
    let timer: NodeJS.Timeout | undefined;
    const silent = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        reject(new Error(`${spec.label} did not answer the Agent Client Protocol's initialize request within ${Math.round(INIT_MS / 100) / 10} s: is "${spec.exe}" an ACP agent, or does it need arguments (OSTRAVINE_<NAME>_ARGS) to speak it?`));
        this.kill();
      }, INIT_MS);
      timer.unref();
    });
    this.ready = Promise.race([init, silent]).finally(() => clearTimeout(timer));
    this.ready.catch(() => {});
  }

  get agent() {
    return this.conn.agent;
  }

  get alive(): boolean {
    return this.exitInfo === null;
  }

  // Starts or reopens the agent's session for a thread: the stored session is resumed or loaded
  // when the agent offers that, else a new one is made.
  async openSession(cwd: string, stored: string | null): Promise<{ sessionId: string; fresh: boolean }> {
    await this.ready;
    if (this.acpSessionId) return { sessionId: this.acpSessionId, fresh: false };
    if (stored) {
      try {
        if (this.caps.sessionCapabilities?.resume) {
          const r = await this.agent.request("session/resume", { sessionId: stored, cwd, mcpServers: [] });
          return this.opened(stored, r.configOptions, false);
        }
        if (this.caps.loadSession) {
          this.replaying = true;
          try {
            const r = await this.agent.request("session/load", { sessionId: stored, cwd, mcpServers: [] });
            return this.opened(stored, r?.configOptions, false);
          } finally {
            this.replaying = false;
          }
        }
      } catch (e) {
        if (isAuthError(e)) throw e;
        // a session the agent no longer knows: start afresh
      }
    }
    const r = await this.agent.request("session/new", { cwd, mcpServers: [] });
    return this.opened(r.sessionId, r.configOptions, true);
  }

  private opened(sessionId: string, options: acp.SessionConfigOption[] | null | undefined, fresh: boolean) {
    this.acpSessionId = sessionId;
    if (Array.isArray(options)) this.setConfig(options);
    return { sessionId, fresh };
  }

  private setConfig(options: acp.SessionConfigOption[]): void {
    this.configOptions = options;
  }

  configOption(category: string): (acp.SessionConfigOption & { type: "select" }) | undefined {
    const o = this.configOptions.find((c) => c.type === "select" && (c.category === category || (!c.category && c.id === category)));
    return o as (acp.SessionConfigOption & { type: "select" }) | undefined;
  }

  // Sets a select option (model, reasoning level) when the agent offers that value.
  async choose(category: string, value: string | null | undefined): Promise<void> {
    if (!value || !this.acpSessionId) return;
    const o = this.configOption(category);
    if (!o || o.currentValue === value || !selectValues(o).includes(value)) return;
    const r = await this.agent.request("session/set_config_option", { sessionId: this.acpSessionId, configId: o.id, value });
    if (Array.isArray(r.configOptions)) this.setConfig(r.configOptions);
  }

  private onUpdate(n: acp.SessionNotification): void {
    if (this.replaying || n.sessionId !== this.acpSessionId) return;
    const u = n.update;
    if (u.sessionUpdate === "config_option_update") {
      const before = this.configOption("model")?.currentValue;
      this.setConfig(u.configOptions);
      const after = this.configOption("model")?.currentValue;
      if (typeof after === "string" && after !== before) this.turn?.sink.emit("session/modelChanged", { modelId: after });
      return;
    }
    this.turn?.mapper.update(u);
  }

  private onPermission(req: acp.RequestPermissionRequest): Promise<acp.RequestPermissionResponse> {
    const h = this.turn;
    if (!h || req.sessionId !== this.acpSessionId) return Promise.resolve({ outcome: { outcome: "cancelled" } });
    const { approvalId, params } = h.mapper.approval(req, this.ext.feedback === true);
    return new Promise((resolve) => {
      // Registered before the request goes out: automatic approval answers at once.
      h.approvals.set(approvalId, { resolve, toolCallId: req.toolCall.toolCallId, feedback: null });
      h.clock.ask();
      h.sink.emit("approval/requested", params);
    });
  }

  decide(approvalId: string, choiceId: string, decision: string, feedback: string | null): void {
    const h = this.turn;
    const a = h?.approvals.get(approvalId);
    if (!h || !a) return;
    h.approvals.delete(approvalId);
    h.clock.settled();
    h.mapper.decided(a.toolCallId, decision === "approved");
    const r: acp.RequestPermissionResponse = { outcome: { outcome: "selected", optionId: choiceId } };
    if (feedback && this.ext.feedback) r._meta = { ostravine: { feedback } };
    a.resolve(r);
  }

  private onQuestion(req: acp.CreateElicitationRequest): Promise<acp.CreateElicitationResponse> {
    const h = this.turn;
    if (!h || req.mode !== "form") return Promise.resolve({ action: "decline" });
    const scoped = req as { sessionId?: string };
    if (scoped.sessionId !== undefined && scoped.sessionId !== this.acpSessionId) return Promise.resolve({ action: "decline" });
    const q = h.mapper.question(req as acp.CreateElicitationRequest & { mode: "form" });
    return new Promise((resolve) => {
      h.questions.set(q.userInputId, { resolve, form: q.answer, own: q.own });
      h.clock.ask();
      h.sink.emit("userInput/requested", q.params);
    });
  }

  answer(userInputId: string, outcome: "answered" | "cancelled" | "clarified", answers: Answer[]): void {
    const h = this.turn;
    const q = h?.questions.get(userInputId);
    if (!h || !q) return;
    h.questions.delete(userInputId);
    h.clock.settled();
    if (q.own) h.mapper.settleQuestion(userInputId, outcome === "answered" ? answerSummary(answers) : outcome);
    if (outcome === "answered") q.resolve({ action: "accept", content: q.form(answers) as { [key: string]: acp.ElicitationContentValue } });
    else q.resolve({ action: outcome === "cancelled" ? "cancel" : "decline" });
  }

  // Ends what the turn still waits for: pending permission requests and questions are cancelled.
  cancelPending(): void {
    const h = this.turn;
    if (!h) return;
    for (const a of h.approvals.values()) {
      a.resolve({ outcome: { outcome: "cancelled" } });
      h.clock.settled();
    }
    h.approvals.clear();
    for (const q of h.questions.values()) {
      q.resolve({ action: "cancel" });
      h.clock.settled();
    }
    h.questions.clear();
  }

  private terminalCreate(p: acp.CreateTerminalRequest): acp.CreateTerminalResponse {
    const id = `term-${++this.nextTerminal}`;
    const env = { ...this.spec.env };
    for (const v of p.env ?? []) env[v.name] = v.value;
    const t = new Terminal(p.command, p.args ?? [], p.cwd ?? this.spec.cwd, env, p.outputByteLimit ?? TERMINAL_LIMIT, () => this.turn?.mapper.terminalOutput(id));
    this.terminals.set(id, t);
    return { terminalId: id };
  }

  private terminal(id: string): Terminal {
    const t = this.terminals.get(id);
    if (!t) throw RequestError.resourceNotFound(id);
    return t;
  }

  terminalText(id: string): string | null {
    return this.terminals.get(id)?.text() ?? null;
  }

  cancel(): void {
    if (!this.acpSessionId) return;
    this.agent.notify("session/cancel", { sessionId: this.acpSessionId }).catch(() => {});
  }

  notifyExt(method: string, params: Json): boolean {
    if (!this.acpSessionId || !this.alive) return false;
    this.agent.notify(method, { sessionId: this.acpSessionId, ...params }).catch(() => {});
    return true;
  }

  // Ends the process: closed standard input first (an agent's cue to exit), then signals.
  close(graceMs = 2000): void {
    if (!this.alive) return;
    this.conn.close();
    this.child.stdin?.end();
    const t = setTimeout(() => killTree(this.child, "SIGTERM"), graceMs);
    const k = setTimeout(() => killTree(this.child, "SIGKILL"), graceMs * 2);
    t.unref();
    k.unref();
    this.exited.then(() => {
      clearTimeout(t);
      clearTimeout(k);
    });
  }

  kill(): void {
    killTree(this.child, "SIGKILL");
  }

  // The process's own account of why it ended, for the turn's error.
  exitReason(): string {
    const e = this.exitInfo;
    const why = !e ? "stopped answering" : e.signal ? `was stopped by ${e.signal}` : `exited with code ${e.code}`;
    return `${this.spec.label} ${why} before finishing the turn.${this.lastStderr ? ` ${this.lastStderr}` : ""}`;
  }
}

// The program and arguments to start. On Windows a package manager installs command-line tools
// as .cmd scripts, which only cmd.exe runs: the command goes to it with every part quoted.
function commandLine(exe: string, args: string[]): [string, string[], boolean] {
  if (process.platform !== "win32" || !/\.(cmd|bat)$/i.test(exe)) return [exe, args, false];
  const quote = (a: string) => `"${a.replace(/"/g, '""')}"`;
  return [process.env.ComSpec ?? "cmd.exe", ["/d", "/s", "/c", `"${[exe, ...args].map(quote).join(" ")}"`], true];
}

export function selectValues(o: acp.SessionConfigOption & { type: "select" }): string[] {
  const out: string[] = [];
  for (const x of o.options) {
    if ("options" in x) for (const y of x.options) out.push(y.value);
    else out.push(x.value);
  }
  return out;
}

export function selectEntries(o: acp.SessionConfigOption & { type: "select" }): acp.SessionConfigSelectOption[] {
  const out: acp.SessionConfigSelectOption[] = [];
  for (const x of o.options) {
    if ("options" in x) out.push(...x.options);
    else out.push(x);
  }
  return out;
}

function killTree(child: ChildProcess, signal: NodeJS.Signals): void {
  try {
    if (child.pid !== undefined && process.platform !== "win32") process.kill(-child.pid, signal);
    else child.kill(signal);
  } catch {
    try {
      child.kill(signal);
    } catch {
      // already gone
    }
  }
}

// Every agent process still running, so that a regular exit of the server takes them along.
const live = new Set<AgentProcess>();
process.on("exit", () => {
  for (const p of live) p.kill();
});

// A command the agent runs through us (terminal/create): its output, kept to the last
// `limit` bytes, and its exit status.
class Terminal {
  private chunks: Buffer[] = [];
  private size = 0;
  private truncated = false;
  private status: { exitCode: number | null; signal: string | null } | null = null;
  private child: ChildProcess | null = null;
  readonly exit: Promise<acp.WaitForTerminalExitResponse>;

  constructor(command: string, args: string[], cwd: string, env: NodeJS.ProcessEnv, private limit: number, onOutput: () => void) {
    this.exit = new Promise((resolve) => {
      try {
        this.child = spawn(command, args, { cwd, env, stdio: ["ignore", "pipe", "pipe"], detached: process.platform !== "win32", windowsHide: true });
      } catch (e) {
        this.push(Buffer.from(`Could not start ${command}: ${(e as Error).message}\n`));
        this.status = { exitCode: null, signal: null };
        resolve(this.status);
        return;
      }
      watchChild(this.child);
      let pending: NodeJS.Timeout | null = null;
      const data = (d: Buffer) => {
        this.push(d);
        pending ??= setTimeout(() => {
          pending = null;
          onOutput();
        }, 100);
      };
      this.child.stdout!.on("data", data);
      this.child.stderr!.on("data", data);
      this.child.on("error", (e) => this.push(Buffer.from(`Could not start ${command}: ${e.message}\n`)));
      this.child.on("close", (code, signal) => {
        if (pending) clearTimeout(pending);
        onOutput();
        this.status = { exitCode: code, signal };
        resolve(this.status);
      });
    });
  }

  private push(d: Buffer): void {
    this.chunks.push(d);
    this.size += d.length;
    while (this.size > this.limit && this.chunks.length > 1) {
      this.size -= this.chunks.shift()!.length;
      this.truncated = true;
    }
    if (this.size > this.limit) {
      const only = this.chunks[0]!;
      this.chunks[0] = only.subarray(only.length - this.limit);
      this.size = this.limit;
      this.truncated = true;
    }
  }

  text(): string {
    // a cut at the start may split a character: drop a leading partial one
    return Buffer.concat(this.chunks).toString("utf8").replace(/^\uFFFD+/, "");
  }

  snapshot(): acp.TerminalOutputResponse {
    const r: acp.TerminalOutputResponse = { output: this.text(), truncated: this.truncated };
    if (this.status) r.exitStatus = this.status;
    return r;
  }

  kill(): void {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) killTree(this.child, "SIGKILL");
  }
}

// Runs one prompt turn on a process whose session is open.
export async function runPrompt(p: AgentProcess, input: TurnInput, prompt: acp.ContentBlock[], sink: AgentSink, label: string, modelId: () => string | null): Promise<TurnOutcome> {
  const mapper = new TurnMapper(input.turnId, (m, params) => sink.emit(m, params), { output: (id) => p.terminalText(id) });
  const clock = new PromptClock();
  p.turn = { mapper, sink, clock, approvals: new Map(), questions: new Map() };
  try {
    const meta: Json = { turnId: input.turnId };
    if (input.purpose) meta.purpose = input.purpose;
    const r = await p.agent.request("session/prompt", { sessionId: p.acpSessionId!, prompt, _meta: { ostravine: meta } });
    const outcome = outcomeOfStop(r.stopReason, label);
    if (r.usage) sink.emit("session/tokenUsage", tokenUsageOf(r.usage, input.turnId, modelId(), clock.workedMs()));
    mapper.finish(outcome.terminal);
    return outcome;
  } catch (e) {
    // A connection that broke: wait briefly for the exit status, which explains it better.
    await Promise.race([p.exited, new Promise((r) => setTimeout(r, 1000))]);
    p.cancelPending();
    mapper.finish("failed");
    if (!p.alive || !(e instanceof RequestError)) {
      return { terminal: "failed", error: { kind: "agentExited", message: p.exitReason(), retryable: true } };
    }
    throw e;
  } finally {
    p.cancelPending();
    p.turn = null;
  }
}
