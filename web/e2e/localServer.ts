// Starts the local server bundle (server/dist/server.cjs) on an OS-chosen port and reads its
// readiness line, the way the desktop shell does.

import { spawn } from "node:child_process";
import type { ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const serverBundle =
  process.env.OSTRAVINE_SERVER_CJS ?? new URL("../../server/dist/server.cjs", import.meta.url).pathname;

/** The scripted agents of the server's test tree. */
export const scriptedAgents =
  process.env.OSTRAVINE_TEST_AGENTS ?? new URL("../../server/test/agents", import.meta.url).pathname;

/** The scripted agents on the search path (as codex and muse), their delay between deltas, no Antigravity. */
export function scriptedAgentEnv(delayMs: number): Record<string, string> {
  return {
    PATH: `${scriptedAgents}:${process.env.PATH}`,
    SCRIPTED_AGENT_DELAY_MS: String(delayMs),
    OSTRAVINE_ANTIGRAVITY_PATH: "/nonexistent/antigravity",
  };
}

export interface LocalServer {
  url: string;
  process: ChildProcess;
  stop(): void;
  /** What the server wrote to standard error so far (its log), when asked to keep it. */
  log(): string;
}

export interface LocalServerOptions {
  /** Added to this process's environment (after the token, so a test may replace it). */
  env?: Record<string, string>;
  /** The server's data directory; a fresh temporary one when absent. */
  dataDir?: string;
  /** Keep the server's standard error for `log()` instead of passing it through. */
  keepLog?: boolean;
}

export async function startLocalServer(
  token: string,
  staticDir: string,
  options: LocalServerOptions = {},
): Promise<LocalServer> {
  if (!existsSync(serverBundle)) throw new Error(`no server bundle at ${serverBundle}: build server/ first`);
  const dataDir = options.dataDir ?? mkdtempSync(join(tmpdir(), "ostravine-data-"));
  const child = spawn(process.execPath, [serverBundle, "--port", "0", "--static", staticDir, "--data-dir", dataDir], {
    env: { ...process.env, OSTRAVINE_SERVER_TOKEN: token, ...options.env },
    stdio: ["ignore", "pipe", options.keepLog ? "pipe" : "inherit"],
  });
  let log = "";
  child.stderr?.setEncoding("utf8");
  child.stderr?.on("data", (chunk: string) => (log += chunk));
  const line = await new Promise<string>((resolve, reject) => {
    let text = "";
    child.stdout!.setEncoding("utf8");
    child.stdout!.on("data", (chunk: string) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.slice(0, text.indexOf("\n")));
    });
    child.on("exit", (code) => reject(new Error(`the server ended with ${code} before its readiness line`)));
  });
  child.stdout!.destroy();
  const url = "http://" + line.split("http://")[1].split("http://")[0].trim();
  return { url, process: child, stop: () => void child.kill("SIGKILL"), log: () => log };
}

/** A call of the server's API with the token, from the test process; a refused call throws. */
export async function callServer<T = unknown>(server: LocalServer, token: string, method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(`${server.url}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    ...(body !== undefined ? { body: JSON.stringify(body) } : {}),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return (await res.json()) as T;
}
