import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type * as acp from "@agentclientprotocol/sdk/unstable";
import type { ProviderId } from "../sessions.ts";
import { log } from "../log.ts";
import { findExecutable } from "./locate.ts";
import type { AgentProcess } from "./acp.ts";
import { EXT } from "./acpMap.ts";
import type {
  AgentDriver,
  AgentSessionInfo,
  AgentSink,
  AgentTurn,
  ModelEntryOut,
  ProviderStatus,
  TurnAttachment,
  TurnInput,
  TurnOutcome,
} from "./types.ts";

export interface CliAgentInfo {
  id: ProviderId;
  envName: string; // OSTRAVINE_<envName>_PATH and _ARGS
  command: string; // the program looked up on PATH
  name: string;
  detail: string;
  label: string; // "Codex CLI"
  installCommand: string;
  loginCommand: string;
  docsUrl: string; // "" when the agent has no known public set-up guide
  // For a `command` that is a protocol adapter of another program: that program (looked up on
  // PATH) and the command that installs the adapter alone.
  adapterFor?: { command: string; installCommand: string };
}

// Where the agent's own session id of each thread is kept, so that a new process reopens it.
export interface AgentSessionIds {
  get(sessionId: string): string | null;
  set(sessionId: string, agentSessionId: string): void;
}

// Variables of ours that an agent must never inherit.
const PRIVATE_ENV = ["OSTRAVINE_SERVER_TOKEN", "OSTRAVINE_CREDENTIAL_BROKER", "OSTRAVINE_CREDENTIAL_TOKEN", "OPENROUTER_API_KEY"];

function agentEnv(): NodeJS.ProcessEnv {
  const env = { ...process.env };
  for (const k of PRIVATE_ENV) delete env[k];
  return env;
}

type AcpModule = typeof import("./acp.ts");
let acpModule: Promise<AcpModule> | null = null;
const loadAcp = () => (acpModule ??= import("./acp.ts"));

const INTERRUPT_KILL_MS = 5000;
const PROBE_MS = 15_000;
const STATUS_WAIT_MS = 5_000;
const TITLE_MS = 20_000;

function idleMs(): number {
  const v = Number(process.env.OSTRAVINE_AGENT_IDLE_MS);
  return Number.isFinite(v) && v >= 0 ? v : 600_000;
}

interface LiveAgent {
  proc: AgentProcess;
  idle: NodeJS.Timeout | null;
}

// A command-line agent that speaks the Agent Client Protocol on its standard streams. Each live
// thread has one agent process (initialized once, its session made with session/new and reopened
// with session/resume or session/load in a later process); a process that sits idle is closed.
export class CliAgentDriver implements AgentDriver {
  readonly canSteer = true;
  readonly id: ProviderId;
  private modelCache: { at: number; models: ModelEntryOut[] } | null = null;
  private live = new Map<string, LiveAgent>();
  private probing: Promise<void> | null = null;
  private defaultModel: string | undefined;
  verifiedAtMs: number | undefined;
  allowance: Record<string, unknown> | undefined;
  // Whether the agent accepted our sign-in as far as we last saw; unknown until it answered.
  authenticated: boolean | undefined;
  version = "0.0.0";
  sessionIds: AgentSessionIds = memoryIds();

  constructor(
    private info: CliAgentInfo,
    private scratchDir: string,
  ) {
    this.id = info.id;
  }

  executable(): string | null {
    return findExecutable(this.info.command, process.env, this.info.envName);
  }

  args(): string[] {
    const raw = process.env[`OSTRAVINE_${this.info.envName}_ARGS`];
    if (!raw) return [];
    try {
      const v = JSON.parse(raw);
      return Array.isArray(v) && v.every((x) => typeof x === "string") ? v : [];
    } catch {
      return [];
    }
  }

  childEnv(): NodeJS.ProcessEnv {
    return agentEnv();
  }

  // With the agent's own program installed but not its protocol adapter, what is missing and how
  // to install it; null otherwise.
  adapterMissing(): string | null {
    const a = this.info.adapterFor;
    if (!a || this.executable() !== null || findExecutable(a.command, process.env, null) === null) return null;
    return `${this.info.label} is installed, but its Agent Client Protocol adapter is missing: the "${this.info.command}" command was not found on PATH. Install it with \`${a.installCommand}\` (or choose Install & sign in in Settings → Connections).`;
  }

  missingMessage(): string {
    return (
      this.adapterMissing() ??
      `${this.info.label} is not installed: the "${this.info.command}" command was not found on PATH (set OSTRAVINE_${this.info.envName}_PATH to its location). Install it from Settings → Connections.`
    );
  }

  private signInMessage(): string {
    const how = this.info.loginCommand ? ` Run \`${this.info.loginCommand}\` (Settings → Connections → Sign in), then send the message again.` : "";
    return `${this.info.label} needs you to sign in.${how}`;
  }

  async status(refresh = false): Promise<ProviderStatus> {
    const path = this.executable();
    // A refresh asks the agent itself, but answers within a few seconds whatever it does.
    if (refresh && path) await Promise.race([this.probe(path), new Promise((r) => setTimeout(r, STATUS_WAIT_MS))]);
    const setup: NonNullable<ProviderStatus["setup"]> = {
      installed: path !== null,
      installCommand: this.info.installCommand,
      loginCommand: this.info.loginCommand,
      docsUrl: this.info.docsUrl,
      path,
    };
    const adapterMissing = path ? null : this.adapterMissing();
    if (adapterMissing) setup.missing = adapterMissing;
    if (path && this.authenticated !== undefined) setup.authenticated = this.authenticated;
    const s: ProviderStatus = {
      id: this.id,
      kind: "subscription",
      name: this.info.name,
      detail: adapterMissing
        ? `${this.info.label} found · its protocol adapter is missing`
        : !path
          ? `${this.info.label} not found on this computer`
          : this.authenticated === false
            ? `${this.info.label} · sign-in needed`
            : this.info.detail,
      configured: path !== null,
      setup,
    };
    if (this.verifiedAtMs !== undefined) s.verifiedAtMs = this.verifiedAtMs;
    if (this.allowance) s.allowance = this.allowance;
    return s;
  }

  async models(opts: { mode?: "image"; refresh?: boolean }): Promise<ModelEntryOut[]> {
    if (!opts.refresh && this.modelCache && Date.now() - this.modelCache.at < 300_000) return this.modelCache.models;
    for (const a of this.live.values()) if (a.proc.configOptions.length) return this.noteModels(a.proc.configOptions);
    const exe = this.executable();
    if (!exe) return [];
    await this.probe(exe);
    return this.modelCache?.models ?? [];
  }

  // The models of the agent's model option; the value a new session starts with is the default.
  private noteModels(options: acp.SessionConfigOption[], fresh = false): ModelEntryOut[] {
    const o = options.find((c) => c.type === "select" && (c.category === "model" || (!c.category && c.id === "model")));
    if (!o || o.type !== "select") return this.modelCache?.models ?? [];
    if (fresh || this.defaultModel === undefined) this.defaultModel = String(o.currentValue);
    const entries: ModelEntryOut[] = [];
    for (const x of o.options) {
      for (const v of "options" in x ? x.options : [x]) {
        const m: ModelEntryOut = { modelId: v.value, displayLabel: v.name, isDefault: v.value === this.defaultModel };
        if (v.description) m.description = v.description;
        const ours = v._meta && typeof v._meta.ostravine === "object" ? (v._meta.ostravine as Record<string, unknown>) : null;
        if (typeof ours?.contextLimit === "number") m.contextLimit = ours.contextLimit;
        if (typeof ours?.outputLimit === "number") m.outputLimit = ours.outputLimit;
        entries.push(m);
      }
    }
    this.modelCache = { at: Date.now(), models: entries };
    return entries;
  }

  // Starts the agent once in a scratch folder to learn whether it is signed in and which models
  // it offers. One probe at a time.
  private probe(exe: string): Promise<void> {
    this.probing ??= (async () => {
      const { AgentProcess, isAuthError } = await loadAcp();
      const proc = new AgentProcess(this.spawnSpec(exe, this.scratch()), this.version);
      const timer = setTimeout(() => proc.kill(), PROBE_MS);
      try {
        await untilExit(proc, proc.ready);
        await untilExit(proc, proc.openSession(this.scratch(), null));
        this.authenticated = true;
        this.noteModels(proc.configOptions, true);
      } catch (e) {
        if (isAuthError(e)) this.authenticated = false;
        else log.warn("agent probe failed", { provider: this.id, error: proc.alive ? String((e as Error).message ?? e) : proc.exitReason() });
      } finally {
        clearTimeout(timer);
        proc.close(500);
        this.probing = null;
      }
    })();
    return this.probing;
  }

  private spawnSpec(exe: string, cwd: string) {
    return { exe, args: this.args(), cwd, env: agentEnv(), label: this.info.label };
  }

  // The working folder of a thread without a project: one folder per thread under the data
  // directory, so that chats never see each other's files.
  private scratch(sessionId?: string): string {
    const dir = sessionId ? join(this.scratchDir, sessionId.replace(/[^A-Za-z0-9-]/g, "_")) : join(this.scratchDir, "_probe");
    mkdirSync(dir, { recursive: true });
    return dir;
  }

  private async agentFor(session: AgentSessionInfo, exe: string): Promise<AgentProcess> {
    const had = this.live.get(session.sessionId);
    if (had?.proc.alive) {
      if (had.idle) clearTimeout(had.idle);
      had.idle = null;
      return had.proc;
    }
    const { AgentProcess } = await loadAcp();
    const proc = new AgentProcess(this.spawnSpec(exe, session.cwd ?? this.scratch(session.sessionId)), this.version);
    this.live.set(session.sessionId, { proc, idle: null });
    proc.exited.then(() => {
      if (this.live.get(session.sessionId)?.proc === proc) this.live.delete(session.sessionId);
    });
    return proc;
  }

  private release(sessionId: string, proc: AgentProcess): void {
    const a = this.live.get(sessionId);
    if (!a || a.proc !== proc || !proc.alive) return;
    a.idle = setTimeout(() => {
      this.live.delete(sessionId);
      proc.close();
    }, idleMs());
    a.idle.unref();
  }

  startTurn(session: AgentSessionInfo, input: TurnInput, sink: AgentSink): AgentTurn {
    const exe = this.executable();
    if (!exe) {
      const message = this.missingMessage();
      return inertTurn({ terminal: "failed", error: { kind: "agentMissing", message, retryable: false } });
    }
    let proc: AgentProcess | null = null;
    let interrupted = false;
    let killTimer: NodeJS.Timeout | null = null;
    const label = this.info.label;
    const done = (async (): Promise<TurnOutcome> => {
      const { runPrompt, isAuthError } = await loadAcp();
      const p = await this.agentFor(session, exe);
      proc = p;
      try {
        await untilExit(p, p.ready);
        const cwd = session.cwd ?? this.scratch(session.sessionId);
        const stored = this.sessionIds.get(session.sessionId);
        const opened = await untilExit(p, p.openSession(cwd, stored));
        if (opened.sessionId !== stored) this.sessionIds.set(session.sessionId, opened.sessionId);
        this.authenticated = true;
        this.noteModels(p.configOptions, opened.fresh);
        await untilExit(p, p.choose("model", session.modelId));
        await untilExit(p, p.choose("thought_level", input.reasoningEffort ?? session.effort));
        if (interrupted) return { terminal: "cancelled" };
        const model = () => (p.configOption("model")?.currentValue as string | undefined) ?? session.modelId;
        const blocks = promptBlocks(input, p.caps);
        // A new agent session for a thread that already has messages (the agent could not reopen
        // its own): the conversation so far goes along, so that the agent keeps its context.
        if (opened.fresh && session.history.length > 0) blocks.unshift({ type: "text", text: historyText(session.history) });
        const outcome = await runPrompt(p, input, blocks, sink, label, model);
        if (interrupted && outcome.terminal === "failed") return { terminal: "cancelled" };
        if (outcome.terminal === "completed") this.verifiedAtMs = Date.now();
        return outcome;
      } catch (e) {
        if (isAuthError(e)) {
          this.authenticated = false;
          return { terminal: "failed", error: { kind: "agentAuthRequired", message: this.signInMessage(), retryable: true } };
        }
        if (interrupted) return { terminal: "cancelled" };
        if (!p.alive) {
          const starting = p.exitInfo?.code === null && p.exitInfo.signal === null && p.child.pid === undefined;
          return starting
            ? { terminal: "failed", error: { kind: "agentStartFailed", message: `${label} could not be started: ${p.lastStderr}`, retryable: true } }
            : { terminal: "failed", error: { kind: "agentExited", message: p.exitReason(), retryable: true } };
        }
        const message = e instanceof Error ? e.message : String(e);
        return { terminal: "failed", error: { kind: "agentError", message: message.startsWith(label) ? message : `${label}: ${message}`, retryable: true } };
      } finally {
        if (killTimer) clearTimeout(killTimer);
        this.release(session.sessionId, p);
      }
    })();
    return {
      done,
      steer: (inp, commandId) => {
        const p = proc;
        if (!p?.ext.steer || !p.turn) return false;
        return p.notifyExt(EXT.steer, { prompt: promptBlocks(inp, p.caps), _meta: { ostravine: { commandId } } });
      },
      interrupt: () => {
        if (interrupted) return;
        interrupted = true;
        const p = proc;
        if (!p) return;
        p.cancel();
        p.cancelPending();
        // An agent that does not wind down is stopped; the thread's next turn starts a new one.
        killTimer = setTimeout(() => p.kill(), INTERRUPT_KILL_MS);
      },
      decideApproval: (d) => proc?.decide(d.approvalId, d.choiceId, d.decision, d.feedback),
      answerUserInput: (d) => proc?.answer(d.userInputId, d.outcome, d.answers),
      control: (msg) => {
        const p = proc;
        return !!p?.ext.controls && !!p.turn && p.notifyExt(EXT.control, { control: msg });
      },
    };
  }

  // One prompt in a throw-away session (thread titles): the agent's reply text, or null.
  async complete(text: string, modelId: string | null, purpose: Record<string, unknown>): Promise<string | null> {
    const exe = this.executable();
    if (!exe) return null;
    const { AgentProcess, runPrompt } = await loadAcp();
    const cwd = this.scratch();
    const proc = new AgentProcess(this.spawnSpec(exe, cwd), this.version);
    const timer = setTimeout(() => proc.kill(), TITLE_MS);
    let reply = "";
    try {
      await untilExit(proc, proc.ready);
      await untilExit(proc, proc.openSession(cwd, null));
      await untilExit(proc, proc.choose("model", modelId));
      const sink: AgentSink = {
        emit(method, params) {
          if (method === "item/delta" && (params.field ?? "text") === "text" && typeof params.delta === "string") reply += params.delta;
        },
      };
      const o = await runPrompt(proc, { turnId: "title", text, attachments: [], purpose }, [{ type: "text", text }], sink, this.info.label, () => modelId);
      return o.terminal === "completed" ? reply : null;
    } catch {
      return null;
    } finally {
      clearTimeout(timer);
      proc.close(500);
    }
  }
}

// Waits for a step of the conversation, or fails when the process ends first.
async function untilExit<T>(p: AgentProcess, step: Promise<T>): Promise<T> {
  return Promise.race([step, p.exited.then(() => Promise.reject(new Error("the agent process ended")))]);
}

const HISTORY_CHARS = 24_000;

function historyText(history: AgentSessionInfo["history"]): string {
  const lines: string[] = [];
  let size = 0;
  for (let i = history.length - 1; i >= 0 && size < HISTORY_CHARS; i--) {
    const h = history[i]!;
    const line = `${h.role === "user" ? "User" : "You"}: ${h.text}`;
    lines.unshift(line);
    size += line.length;
  }
  return `The conversation so far in this thread, for context (your earlier session could not be reopened):\n\n${lines.join("\n\n")}\n\n---\n`;
}

const TEXT_TYPES = /^(text\/|application\/(json|xml|x-yaml|yaml|javascript|typescript|x-sh|toml))/;

// The prompt of a message: its text, then its attachments as the agent can take them.
function promptBlocks(input: TurnInput, caps: acp.AgentCapabilities): acp.ContentBlock[] {
  const blocks: acp.ContentBlock[] = [{ type: "text", text: input.text }];
  for (const a of input.attachments) blocks.push(attachmentBlock(a, caps));
  return blocks;
}

function attachmentBlock(a: TurnAttachment, caps: acp.AgentCapabilities): acp.ContentBlock {
  if (a.mediaType.startsWith("image/") && caps.promptCapabilities?.image) return { type: "image", data: a.base64, mimeType: a.mediaType };
  const uri = `attachment:///${encodeURIComponent(a.name)}`;
  if (caps.promptCapabilities?.embeddedContext) {
    if (TEXT_TYPES.test(a.mediaType)) return { type: "resource", resource: { uri, mimeType: a.mediaType, text: Buffer.from(a.base64, "base64").toString("utf8") } };
    return { type: "resource", resource: { uri, mimeType: a.mediaType, blob: a.base64 } };
  }
  return { type: "text", text: `[${a.name} (${a.mediaType}) was attached, but this agent does not take attachments.]` };
}

function memoryIds(): AgentSessionIds {
  const m = new Map<string, string>();
  return { get: (id) => m.get(id) ?? null, set: (id, v) => void m.set(id, v) };
}

// A turn that ended before it began (the agent is missing or could not start).
export function inertTurn(outcome: TurnOutcome): AgentTurn {
  return {
    done: Promise.resolve(outcome),
    steer: () => false,
    interrupt: () => {},
    decideApproval: () => {},
    answerUserInput: () => {},
  };
}
