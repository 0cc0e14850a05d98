// Starts the bundled server the way the desktop shell does: `node server.cjs --port <p>
// [--static <dir>] [--data-dir <dir>]`, the token in OSTRAVINE_SERVER_TOKEN, stdout a pipe whose
// first line is the readiness line (then closed), stderr collected like server.log.
import { spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const SERVER = join(here, "..", "dist", "server.cjs");
export const AGENTS_DIR = join(here, "agents");

export function tempDir(prefix = "ostravine-test-") {
  return mkdtempSync(join(tmpdir(), prefix));
}

// Resolves with { line, proc, stderr } once the first stdout line arrived (or the process ended).
// `detached` gives the server a process group of its own, as a terminal or a service manager does.
export function spawnServer({ args = ["--port", "0"], env = {}, token = randomUUID(), keepStdout = false, detached = false } = {}) {
  const proc = spawn(process.execPath, [SERVER, ...args], {
    env: { ...process.env, OSTRAVINE_SERVER_TOKEN: token, ...env },
    stdio: ["ignore", "pipe", "pipe"],
    detached,
  });
  let stderr = "";
  proc.stderr.setEncoding("utf8");
  proc.stderr.on("data", (d) => (stderr += d));
  return new Promise((resolve) => {
    let buf = "";
    let done = false;
    const finish = (line) => {
      if (done) return;
      done = true;
      if (!keepStdout) proc.stdout.destroy(); // the shell closes its end after the first line
      resolve({ line, proc, token, get stderr() { return stderr; } });
    };
    proc.stdout.setEncoding("utf8");
    proc.stdout.on("data", (d) => {
      buf += d;
      const nl = buf.indexOf("\n");
      if (nl >= 0) finish(buf.slice(0, nl + 1));
    });
    proc.on("exit", () => finish(buf === "" ? null : buf));
  });
}

export function exited(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve(proc.exitCode);
  return new Promise((r) => proc.once("exit", (code) => r(code)));
}

// A started server with a data directory and helpers for authorised requests.
export async function startServer({ dataDir = tempDir(), env = {}, token, extraArgs = [], detached = false } = {}) {
  const args = ["--port", "0", "--data-dir", dataDir, ...extraArgs];
  const s = await spawnServer({ args, env, token, detached });
  if (!s.line) throw new Error("server did not start: " + s.stderr);
  const url = "http://" + s.line.split("http://")[1].trim();
  const server = {
    url,
    token: s.token,
    proc: s.proc,
    dataDir,
    get stderr() { return s.stderr; },
    async api(method, path, body, { headers = {}, raw = false, auth = true } = {}) {
      const h = { ...headers };
      if (auth) h.authorization = `Bearer ${s.token}`;
      let payload;
      if (body !== undefined) {
        h["content-type"] = "application/json";
        payload = typeof body === "string" ? body : JSON.stringify(body);
      }
      const res = await fetch(url + path, { method, headers: h, body: payload });
      if (raw) return res;
      const text = await res.text();
      let json = null;
      try { json = text ? JSON.parse(text) : null; } catch { json = text; }
      return { status: res.status, body: json, headers: res.headers };
    },
    async stop() {
      s.proc.kill("SIGKILL");
      await exited(s.proc);
    },
    cleanup() {
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
  return server;
}

// Reads server-sent events from /api/events; `next(pred)` waits for the next message matching.
export async function openEvents(server, { cookie } = {}) {
  const ctrl = new AbortController();
  const headers = cookie ? { cookie } : { authorization: `Bearer ${server.token}` };
  const res = await fetch(server.url + "/api/events", { headers, signal: ctrl.signal });
  const queue = [];
  const waiters = [];
  const all = [];
  (async () => {
    const dec = new TextDecoder();
    let buf = "";
    try {
      for await (const chunk of res.body) {
        buf += dec.decode(chunk, { stream: true });
        let i;
        while ((i = buf.indexOf("\n\n")) >= 0) {
          const block = buf.slice(0, i);
          buf = buf.slice(i + 2);
          const ev = { event: "message", data: "" };
          for (const l of block.split("\n")) {
            if (l.startsWith("event: ")) ev.event = l.slice(7);
            else if (l.startsWith("data: ")) ev.data += l.slice(6);
          }
          if (ev.event === "varquel") ev.msg = JSON.parse(ev.data);
          all.push(ev);
          queue.push(ev);
          for (const w of [...waiters]) w();
        }
      }
    } catch {
      // aborted
    }
  })();
  return {
    status: res.status,
    all,
    async next(pred = () => true, timeoutMs = 10_000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const idx = queue.findIndex(pred);
        if (idx >= 0) return queue.splice(idx, 1)[0];
        if (Date.now() > deadline) throw new Error("timed out waiting for an event; saw " + JSON.stringify(all.map((e) => e.msg ?? e.event)).slice(-2000));
        await new Promise((r) => {
          const w = () => { waiters.splice(waiters.indexOf(w), 1); r(); };
          waiters.push(w);
          setTimeout(w, 100);
        });
      }
    },
    close() { ctrl.abort(); },
  };
}
