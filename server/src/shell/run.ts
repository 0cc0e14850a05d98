import { spawn } from "node:child_process";
import { utf8Suffix } from "../files/kinds.ts";
import { watchChild } from "../agents/reaper.ts";

// Keeps the last `cap` bytes of a stream (the end of a command's output is what the user needs;
// the client marks a cut run with "[earlier output dropped]").
export class TailBuffer {
  private chunks: Buffer[] = [];
  private size = 0;
  total = 0;
  readonly cap: number;
  constructor(cap: number) {
    this.cap = cap;
  }

  push(chunk: Buffer): void {
    this.total += chunk.length;
    this.chunks.push(chunk);
    this.size += chunk.length;
    while (this.chunks.length > 1 && this.size - this.chunks[0]!.length >= this.cap) {
      this.size -= this.chunks.shift()!.length;
    }
  }

  get truncated(): boolean {
    return this.total > this.cap;
  }

  text(): string {
    const all = Buffer.concat(this.chunks);
    return utf8Suffix(all, this.cap).toString("utf8");
  }
}

// Variables of the server's own that no command the user runs may see.
const PRIVATE_ENV = ["OSTRAVINE_SERVER_TOKEN", "OSTRAVINE_CREDENTIAL_TOKEN", "OSTRAVINE_CREDENTIAL_BROKER"];

export function childEnv(base: NodeJS.ProcessEnv = process.env): NodeJS.ProcessEnv {
  const env = { ...base };
  for (const k of PRIVATE_ENV) delete env[k];
  return env;
}

// The user's shell and the arguments that make it run one command line.
export function userShell(env: NodeJS.ProcessEnv = process.env, platform = process.platform): { file: string; args: (cmd: string) => string[] } {
  if (platform === "win32") {
    const file = env.ComSpec || "cmd.exe";
    return { file, args: (cmd) => ["/d", "/s", "/c", cmd] };
  }
  const file = env.SHELL && env.SHELL.startsWith("/") ? env.SHELL : "/bin/sh";
  return { file, args: (cmd) => ["-c", cmd] };
}

export interface ShellResult {
  output: string;
  truncated: boolean;
  exitCode: number | null;
  durationMs: number;
  timedOut: boolean;
}

export interface ShellOptions {
  cwd: string;
  capBytes: number;
  timeoutMs: number;
  env?: NodeJS.ProcessEnv;
}

// Runs one command line with the user's shell in `cwd` (running what the user typed is the job
// here, so it goes through the shell on purpose). Output of both streams is kept in arrival order,
// capped to its last `capBytes`. The command gets no standard input. When it runs past
// `timeoutMs` its whole process group is killed and the exit code is null.
export function runShellCommand(command: string, opts: ShellOptions): Promise<ShellResult> {
  const env = opts.env ?? childEnv();
  const sh = userShell(env);
  const started = performance.now();
  const buf = new TailBuffer(opts.capBytes);
  return new Promise((resolve) => {
    let timedOut = false;
    let child;
    try {
      child = spawn(sh.file, sh.args(command), {
        cwd: opts.cwd,
        env,
        stdio: ["ignore", "pipe", "pipe"],
        detached: process.platform !== "win32",
        windowsHide: true,
      });
    } catch (e) {
      resolve({ output: `Could not start ${sh.file}: ${(e as Error).message}`, truncated: false, exitCode: null, durationMs: 0, timedOut: false });
      return;
    }
    watchChild(child);
    const killGroup = () => {
      try {
        if (child.pid !== undefined && process.platform !== "win32") process.kill(-child.pid, "SIGKILL");
        else child.kill("SIGKILL");
      } catch {
        // already gone
      }
    };
    const timer = setTimeout(() => {
      timedOut = true;
      killGroup();
    }, opts.timeoutMs);
    child.stdout!.on("data", (d: Buffer) => buf.push(d));
    child.stderr!.on("data", (d: Buffer) => buf.push(d));
    let spawnError: Error | null = null;
    child.on("error", (e) => {
      spawnError = e;
    });
    child.on("close", (code) => {
      clearTimeout(timer);
      // Background jobs the command left behind keep the group alive; they go with it.
      if (!timedOut) killGroup();
      let output = buf.text();
      if (spawnError && buf.total === 0) output = `Could not start ${sh.file}: ${(spawnError as Error).message}`;
      if (timedOut) output += `${output && !output.endsWith("\n") ? "\n" : ""}[stopped after ${Math.round(opts.timeoutMs / 1000)} s]`;
      resolve({
        output,
        truncated: buf.truncated,
        exitCode: timedOut || spawnError ? null : code,
        durationMs: Math.round(performance.now() - started),
        timedOut,
      });
    });
  });
}
