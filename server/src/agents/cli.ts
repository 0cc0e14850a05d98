import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { ProviderId } from "../sessions.ts";
import { log } from "../log.ts";
import { findExecutable } from "./locate.ts";
import type {
  AgentDriver,
  AgentSessionInfo,
  AgentSink,
  AgentTurn,
  ModelEntryOut,
  ProviderStatus,
  TurnInput,
  TurnOutcome,
} from "./types.ts";

export interface CliAgentInfo {
  id: ProviderId;
  command: string; // the program name looked up on PATH
  name: string;
  detail: string;
  label: string; // "Codex CLI"
  installCommand: string;
  loginCommand: string;
  docsUrl: string;
}

// Variables of ours that an agent must never inherit.
const PRIVATE_ENV = ["OSTRAVINE_SERVER_TOKEN", "OSTRAVINE_CREDENTIAL_BROKER", "OSTRAVINE_CREDENTIAL_TOKEN", "OPENROUTER_API_KEY"];

function agentEnv(): NodeJS.ProcessEnv {
  const env = { ...process.env };
  for (const k of PRIVATE_ENV) delete env[k];
  return env;
}

const live = new Set<ChildProcess>();
process.on("exit", () => {
  for (const c of live) c.kill("SIGKILL");
});

// A command-line agent driven over its standard streams, one process per turn. We write JSON lines
// (the turn, then steering, decisions, answers and interrupts); the agent writes one msp
// notification per line ({ method, params }) and ends the turn with "turn/completed".
export class CliAgentDriver implements AgentDriver {
  readonly canSteer = true;
  readonly id: ProviderId;
  private modelCache: { at: number; mode: string; models: ModelEntryOut[] } | null = null;
  verifiedAtMs: number | undefined;
  allowance: Record<string, unknown> | undefined;

  constructor(
    private info: CliAgentInfo,
    private scratchDir: string,
  ) {
    this.id = info.id;
  }

  executable(): string | null {
    return findExecutable(this.info.command);
  }

  args(): string[] {
    const raw = process.env[`OSTRAVINE_${this.info.command.toUpperCase()}_ARGS`];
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

  missingMessage(): string {
    return `${this.info.label} is not installed: the "${this.info.command}" command was not found on PATH (set OSTRAVINE_${this.info.command.toUpperCase()}_PATH to its location). Install it from Settings → Connections.`;
  }

  async status(): Promise<ProviderStatus> {
    const path = this.executable();
    const s: ProviderStatus = {
      id: this.id,
      kind: "subscription",
      name: this.info.name,
      detail: path ? this.info.detail : `${this.info.label} not found on this computer`,
      configured: path !== null,
      setup: {
        installed: path !== null,
        installCommand: this.info.installCommand,
        loginCommand: this.info.loginCommand,
        docsUrl: this.info.docsUrl,
        path,
      },
    };
    if (this.verifiedAtMs !== undefined) s.verifiedAtMs = this.verifiedAtMs;
    if (this.allowance) s.allowance = this.allowance;
    return s;
  }

  async models(opts: { mode?: "image"; refresh?: boolean }): Promise<ModelEntryOut[]> {
    const mode = opts.mode ?? "chat";
    if (!opts.refresh && this.modelCache && this.modelCache.mode === mode && Date.now() - this.modelCache.at < 300_000) {
      return this.modelCache.models;
    }
    const exe = this.executable();
    if (!exe) return [];
    const models = await new Promise<ModelEntryOut[]>((resolve) => {
      let child: ChildProcess;
      try {
        child = spawn(exe, this.args(), { cwd: this.scratch(), env: agentEnv(), stdio: ["pipe", "pipe", "ignore"] });
      } catch {
        resolve([]);
        return;
      }
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      let out: ModelEntryOut[] = [];
      const rl = createInterface({ input: child.stdout! });
      rl.on("line", (l) => {
        try {
          const v = JSON.parse(l);
          if (v && Array.isArray(v.models)) out = v.models.filter(isModel);
        } catch {
          // not a JSON line
        }
      });
      child.on("error", () => resolve([]));
      child.on("close", () => {
        clearTimeout(timer);
        resolve(out);
      });
      child.stdin!.on("error", () => {});
      child.stdin!.end(JSON.stringify({ type: "models", mode }) + "\n");
    });
    this.modelCache = { at: Date.now(), mode, models };
    return models;
  }

  // The working folder of a thread without a project: one folder per thread under the data
  // directory, so that chats never see each other's files.
  private scratch(sessionId?: string): string {
    const dir = sessionId ? join(this.scratchDir, sessionId.replace(/[^A-Za-z0-9-]/g, "_")) : this.scratchDir;
    mkdirSync(dir, { recursive: true });
    return dir;
  }

  startTurn(session: AgentSessionInfo, input: TurnInput, sink: AgentSink): AgentTurn {
    const exe = this.executable();
    if (!exe) {
      const message = this.missingMessage();
      return inertTurn({ terminal: "failed", error: { kind: "agentMissing", message, retryable: false } });
    }
    let child: ChildProcess;
    try {
      child = spawn(exe, this.args(), {
        cwd: session.cwd ?? this.scratch(session.sessionId),
        env: agentEnv(),
        stdio: ["pipe", "pipe", "pipe"],
      });
    } catch (e) {
      return inertTurn({
        terminal: "failed",
        error: { kind: "agentStartFailed", message: `${this.info.label} could not be started: ${(e as Error).message}`, retryable: true },
      });
    }
    live.add(child);
    let outcome: TurnOutcome | null = null;
    let interrupted = false;
    let lastStderr = "";
    const write = (obj: unknown) => {
      if (child.stdin && !child.stdin.destroyed && child.stdin.writable) child.stdin.write(JSON.stringify(obj) + "\n");
    };
    child.stdin!.on("error", () => {});
    child.stderr!.setEncoding("utf8");
    child.stderr!.on("data", (d: string) => {
      const lines = d.split("\n").filter((l) => l.trim());
      if (lines.length) lastStderr = lines[lines.length - 1]!.slice(0, 300);
    });
    const done = new Promise<TurnOutcome>((resolve) => {
      const rl = createInterface({ input: child.stdout! });
      rl.on("line", (line) => {
        let msg: unknown;
        try {
          msg = JSON.parse(line);
        } catch {
          return; // an agent's stray output is not a notification
        }
        if (!msg || typeof msg !== "object") return;
        const { method, params } = msg as { method?: unknown; params?: unknown };
        if (typeof method !== "string") return;
        const p = params && typeof params === "object" && !Array.isArray(params) ? (params as Record<string, unknown>) : {};
        if (method === "turn/completed") {
          outcome = normalizeOutcome(p);
          child.stdin?.end();
          return;
        }
        if (method === "allowance") {
          sink.allowance?.(p);
          return;
        }
        if (method === "turn/started") return; // the runtime announces turns itself
        sink.emit(method, p);
      });
      child.on("error", (e) => {
        outcome ??= { terminal: "failed", error: { kind: "agentStartFailed", message: `${this.info.label} could not be started: ${e.message}`, retryable: true } };
      });
      child.on("close", (code, signal) => {
        live.delete(child);
        clearTimeout(killTimer);
        if (outcome) {
          if (outcome.terminal === "completed") this.verifiedAtMs = Date.now();
          resolve(outcome);
        } else if (interrupted) resolve({ terminal: "cancelled" });
        else {
          const why = signal ? `was stopped by ${signal}` : `exited with code ${code}`;
          if (lastStderr) log.warn("agent exited", { provider: this.id, code: code ?? -1 });
          resolve({
            terminal: "failed",
            error: {
              kind: "agentExited",
              message: `${this.info.label} ${why} before finishing the turn.${lastStderr ? ` ${lastStderr}` : ""}`,
              retryable: true,
            },
          });
        }
      });
    });
    let killTimer: NodeJS.Timeout | undefined;
    write({
      type: "turn",
      sessionId: session.sessionId,
      turnId: input.turnId,
      cwd: session.cwd,
      mode: session.mode,
      text: input.text,
      displayText: input.displayText,
      modelId: session.modelId,
      effort: input.reasoningEffort ?? session.effort,
      approvalMode: session.approvalMode,
      attachments: input.attachments,
      purpose: input.purpose,
    });
    return {
      done,
      steer: (inp, commandId) => {
        write({ type: "steer", turnId: input.turnId, commandId, text: inp.text, displayText: inp.displayText, attachments: inp.attachments });
        return true;
      },
      interrupt: () => {
        if (interrupted) return;
        interrupted = true;
        write({ type: "interrupt" });
        killTimer = setTimeout(() => {
          child.kill("SIGTERM");
          killTimer = setTimeout(() => child.kill("SIGKILL"), 3000);
        }, 3000);
      },
      decideApproval: (d) => write({ type: "approval", ...d }),
      answerUserInput: (d) => write({ type: "userInput", ...d }),
      control: (msg) => {
        write({ type: "control", control: msg });
        return true;
      },
    };
  }
}

function isModel(m: unknown): m is ModelEntryOut {
  return !!m && typeof m === "object" && typeof (m as { modelId?: unknown }).modelId === "string";
}

function normalizeOutcome(p: Record<string, unknown>): TurnOutcome {
  const t = p.terminal;
  const terminal = t === "failed" || t === "cancelled" ? t : "completed";
  const e = p.error;
  if (e && typeof e === "object") {
    const err = e as Record<string, unknown>;
    return {
      terminal: terminal === "completed" ? "failed" : terminal,
      error: {
        kind: typeof err.kind === "string" ? err.kind : "error",
        message: typeof err.message === "string" ? err.message : "The turn failed.",
        retryable: err.retryable === true,
      },
    };
  }
  return { terminal };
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
