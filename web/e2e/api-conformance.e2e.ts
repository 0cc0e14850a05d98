// The API client against the real bundled server, started as the shell starts it: every client
// method sends its request, the server accepts it, and what the client hands its callers (after
// the normalisers) has the fields the views read. The event stream is read over the cookie session
// that POST /api/auth sets up, as the page's event source does.

import { randomUUID } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startLocalServer, type LocalServer } from "./localServer";
import { ApiClient, type EventSourceLike } from "../src/api/client";
import { VarquelError } from "../src/api/errors";
import type { StreamMessage } from "../src/api/types";
import { defaultPreferences, sanitizePreferences } from "../src/prefs/prefs";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const repo = resolve(web, "..");
const SERVER = process.env.OSTRAVINE_SERVER_CJS ?? join(repo, "server", "dist", "server.cjs");
const AGENTS = process.env.OSTRAVINE_TEST_AGENTS ?? join(repo, "server", "test", "agents");

const temp: string[] = [];
const tempDir = (prefix: string) => {
  const dir = realpathSync(mkdtempSync(join(tmpdir(), prefix)));
  temp.push(dir);
  return dir;
};
const script = (dir: string, name: string, text: string) => {
  const file = join(dir, name);
  writeFileSync(file, text);
  chmodSync(file, 0o755);
  return file;
};

// ---------------------------------------------------------------------------------------------
// Stand-ins for the hosted services (Quorvex's account API and OpenRouter's model list).

function hostedServices(): Promise<{ url: string; close: () => void }> {
  const server = http.createServer((req, res) => {
    let text = "";
    req.on("data", (d) => (text += d));
    req.on("end", () => {
      const json = (status: number, v: unknown) => {
        res.statusCode = status;
        res.setHeader("content-type", "application/json");
        res.end(JSON.stringify(v));
      };
      const b = text ? JSON.parse(text) : {};
      const signedIn = req.headers.authorization === "Bearer qv-token-1";
      switch (req.url) {
        case "/openrouter/models":
          return json(200, {
            data: [
              { id: "fake/chat", name: "Fake Chat", context_length: 8000, pricing: { prompt: "0.000001", completion: "0.000002" }, architecture: { input_modalities: ["text"], output_modalities: ["text"] } },
              { id: "fake/painter", name: "Fake Painter", pricing: { prompt: "0", completion: "0" }, architecture: { input_modalities: ["text"], output_modalities: ["image", "text"] } },
            ],
          });
        case "/quorvex/auth/request-code":
          return json(200, { ok: true });
        case "/quorvex/auth/verify-code":
          return b.code === "123456" ? json(200, { token: "qv-token-1", user: { email: b.email, credits: 42.5 } }) : json(401, { error: { message: "That code is wrong." } });
        case "/quorvex/account":
          return signedIn
            ? json(200, { user: { email: "me@example.com", credits: 42.5 }, subscriptions: [{ id: "s1", packageId: "monthly_10", status: "active", currentPeriodEnd: 1800000000, cancelAtPeriodEnd: false }] })
            : json(401, { error: { message: "Not signed in" } });
        case "/quorvex/checkout":
          return signedIn ? json(200, { url: "https://checkout.example/session/1" }) : json(401, {});
        case "/quorvex/models":
        case "/quorvex/v1/models":
          return json(200, { data: [] });
        default:
          return json(404, { error: { message: "no such path" } });
      }
    });
  });
  return new Promise((done) =>
    server.listen(0, "127.0.0.1", () => done({ url: `http://127.0.0.1:${(server.address() as AddressInfo).port}`, close: () => server.close() })),
  );
}


// ---------------------------------------------------------------------------------------------
// What the client sent, and a small event source over fetch that carries the session cookie.

interface Sent {
  method: string;
  path: string;
  body: unknown;
  status: number;
  headers: Record<string, string>;
}

function recordingFetch(base: string, log: Sent[], jar: { cookie: string | null }): typeof fetch {
  return async (input, init) => {
    const url = String(input);
    const res = await fetch(url, init);
    const headers = Object.fromEntries(new Headers(init?.headers).entries());
    const cookie = res.headers.get("set-cookie");
    if (cookie) jar.cookie = cookie.split(";")[0];
    log.push({
      method: init?.method ?? "GET",
      path: url.startsWith(base) ? url.slice(base.length) : url,
      body: typeof init?.body === "string" ? JSON.parse(init.body) : undefined,
      status: res.status,
      headers,
    });
    return res;
  };
}

function cookieEventSource(jar: { cookie: string | null }, seen: string[]) {
  return (url: string): EventSourceLike => {
    const listeners = new Map<string, ((e: MessageEvent) => void)[]>();
    const emit = (type: string, data = "") => {
      seen.push(type);
      for (const l of listeners.get(type) ?? []) l({ data } as MessageEvent);
    };
    const ctrl = new AbortController();
    void (async () => {
      try {
        const res = await fetch(url, { headers: jar.cookie ? { cookie: jar.cookie } : {}, signal: ctrl.signal });
        if (!res.ok || !res.body) return emit("error");
        emit("open");
        const dec = new TextDecoder();
        let buf = "";
        for await (const chunk of res.body) {
          buf += dec.decode(chunk as Uint8Array, { stream: true });
          let i;
          while ((i = buf.indexOf("\n\n")) >= 0) {
            const block = buf.slice(0, i);
            buf = buf.slice(i + 2);
            let event = "message";
            let data = "";
            for (const l of block.split("\n")) {
              if (l.startsWith("event:")) event = l.slice(6).trim();
              else if (l.startsWith("data:")) data += l.slice(5).replace(/^ /, "");
            }
            emit(event, data);
          }
        }
      } catch {
        if (!ctrl.signal.aborted) emit("error");
      }
    })();
    return {
      addEventListener(type, listener) {
        listeners.set(type, [...(listeners.get(type) ?? []), listener]);
      },
      close: () => ctrl.abort(),
    };
  };
}

// ---------------------------------------------------------------------------------------------
// Shapes: each key with the type the Parts give it.

const ISO = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
type Kind = "string" | "number" | "boolean" | "object" | "array" | "iso" | "null";
type Shape = Record<string, Kind | `${Kind}|${Kind}`>;

function expectShape(value: unknown, shape: Shape, where: string): void {
  expect(value, where).toBeTypeOf("object");
  const r = value as Record<string, unknown>;
  for (const [key, kinds] of Object.entries(shape)) {
    const v = r[key];
    const ok = kinds.split("|").some((k) => {
      if (k === "null") return v === null;
      if (k === "array") return Array.isArray(v);
      if (k === "iso") return typeof v === "string" && ISO.test(v);
      if (k === "object") return typeof v === "object" && v !== null && !Array.isArray(v);
      return typeof v === k;
    });
    expect(ok, `${where}.${key} should be ${kinds}, is ${JSON.stringify(v)}`).toBe(true);
  }
}

const PROJECT: Shape = { cwd: "string", displayName: "string", pinned: "boolean" };
const SESSION: Shape = {
  sessionId: "string",
  cwd: "string|null",
  title: "string",
  titleSource: "string",
  mode: "string",
  modelId: "string|null",
  createdAt: "iso",
  activityAt: "iso",
  settled: "boolean",
  settledAt: "iso|null",
  unsettledAt: "iso|null",
  archived: "boolean",
  live: "object",
};
const LIVE: Shape = { pendingApprovals: "number", pendingInputs: "number", activeTurnId: "string|null" };
const SHELL_RUN: Shape = { id: "string", command: "string", output: "string", exitCode: "number|null", durationMs: "number|null", truncated: "boolean", at: "iso" };
const MODEL: Shape = {
  modelId: "string",
  displayLabel: "string",
  description: "string|null",
  isDefault: "boolean",
  isActive: "boolean",
  contextLimit: "number|null",
  outputLimit: "number|null",
  cost: "object|null",
  contributor: "boolean",
};

// ---------------------------------------------------------------------------------------------

describe("API client against the local server", () => {
  const token = randomUUID();
  const sent: Sent[] = [];
  const jar = { cookie: null as string | null };
  const messages: StreamMessage[] = [];
  const streamEvents: string[] = [];
  let server: LocalServer;
  let hosted: { url: string; close: () => void };
  let api: ApiClient;
  let unsubscribe: () => void;
  // A folder name that needs encoding in a query: blank, "&", "#", "+" and "=".
  let parent: string;
  let project: string;
  let home: string;

  /** The next stream message (seen since `from`) that matches. */
  // The callers read the fields they matched on.
  async function waitFor(pred: (m: StreamMessage) => boolean, from = 0, ms = 15_000): Promise<any> {
    const end = Date.now() + ms;
    for (;;) {
      const hit = messages.slice(from).find(pred);
      if (hit) return hit;
      if (Date.now() > end) throw new Error("no matching stream message; last: " + JSON.stringify(messages.slice(-5)));
      await new Promise((r) => setTimeout(r, 20));
    }
  }
  const msp = (sessionId: string, method: string, pred: (p: Record<string, any>) => boolean = () => true) => (m: StreamMessage) =>
    m.type === "msp" && m.sessionId === sessionId && m.method === method && pred(m.params as Record<string, any>);

  type Expect = [method: string, path: string, body?: unknown];
  interface Case {
    name: string;
    call: () => Promise<unknown>;
    /** The request; a function when it names ids that earlier cases of the same table learn. */
    sends: Expect | (() => Expect);
    check?: (result: any) => void | Promise<void>;
  }

  /** Runs each case: exactly one request, as the table says, answered 2xx; then its check. */
  async function run(cases: Case[]): Promise<void> {
    for (const c of cases) {
      const from = sent.length;
      let result: unknown;
      try {
        result = await c.call();
      } catch (e) {
        throw new Error(`${c.name}: ${e instanceof VarquelError ? `${e.status} ${e.kind}: ${e.message}` : String(e)}`);
      }
      const mine = sent.slice(from).filter((s) => s.path !== "/api/auth");
      expect(mine.length, `${c.name}: requests`).toBe(1);
      const [method, path, body] = typeof c.sends === "function" ? c.sends() : c.sends;
      expect({ method: mine[0].method, path: mine[0].path }, c.name).toEqual({ method, path });
      if (body === undefined) expect(mine[0].body, `${c.name}: no body`).toBeUndefined();
      else expect(mine[0].body, `${c.name}: body`).toEqual(body);
      expect(mine[0].headers["content-type"], `${c.name}: content type`).toBe(body === undefined ? undefined : "application/json");
      expect(mine[0].headers.authorization, `${c.name}: bearer`).toBe(`Bearer ${token}`);
      await c.check?.(result);
    }
  }

  /** A call the server must refuse with this status and kind (and a message to show). */
  async function refused(call: () => Promise<unknown>, status: number, kind: unknown, message?: RegExp): Promise<VarquelError> {
    const e = await call().then(
      () => null,
      (err: unknown) => err,
    );
    expect(e).toBeInstanceOf(VarquelError);
    const v = e as VarquelError;
    expect({ status: v.status, kind: v.kind }).toEqual({ status, kind });
    expect(v.message).not.toBe("");
    if (message) expect(v.message).toMatch(message);
    return v;
  }

  const enc = encodeURIComponent;
  const q = (params: Record<string, string | number>) =>
    "?" + Object.entries(params).map(([k, v]) => `${k}=${enc(String(v))}`).join("&");

  beforeAll(async () => {
    if (!existsSync(SERVER)) throw new Error(`no server bundle at ${SERVER}: build server/ first`);
    if (!existsSync(join(AGENTS, "codex"))) throw new Error(`no scripted agents at ${AGENTS}`);
    home = tempDir("ostravine-home-");
    parent = tempDir("ostravine-projects-");
    project = join(parent, "my proj & co #1 +x=y");
    mkdirSync(join(project, "docs"), { recursive: true });
    writeFileSync(join(project, "README.md"), "# Readme\n\nHello.\n");
    writeFileSync(join(project, "docs", "guide.md"), "Guide\n");
    mkdirSync(join(project, ".muse", "skills", "review"), { recursive: true });
    writeFileSync(
      join(project, ".muse", "skills", "review", "SKILL.md"),
      "---\nname: team:review\ndescription: Review the diff.\nactivation: user-invocable-only\n---\nRead every changed line.\n",
    );
    const bin = tempDir("ostravine-bin-");
    script(bin, "x-terminal-emulator", "#!/bin/sh\nexit 0\n");
    const opener = script(bin, "opener", "#!/bin/sh\nexit 0\n");
    const git = script(
      bin,
      "git",
      `#!/usr/bin/env node\nconst fs = require("fs"), path = require("path");\nconst a = process.argv.slice(2); const target = a[a.indexOf("--") + 2];\nfs.mkdirSync(path.join(target, ".git"), { recursive: true }); fs.writeFileSync(path.join(target, "README.md"), "cloned");\n`,
    );
    const staticDir = tempDir("ostravine-static-");
    writeFileSync(join(staticDir, "index.html"), "<!doctype html><title>client</title>");
    hosted = await hostedServices();
    server = await startLocalServer(token, staticDir, {
      dataDir: tempDir("ostravine-data-"),
      env: {
        HOME: home,
        SHELL: "/bin/sh",
        PATH: `${AGENTS}:${bin}:${process.env.PATH}`,
        SCRIPTED_AGENT_DELAY_MS: "2",
        OSTRAVINE_PING_MS: "200",
        OSTRAVINE_MUSE_PATH: join(AGENTS, "control-agent.mjs"),
        OSTRAVINE_ANTIGRAVITY_PATH: "/nonexistent/antigravity",
        OSTRAVINE_CODEX_LOGIN_COMMAND: "codex login",
        OSTRAVINE_GIT_PATH: git,
        OSTRAVINE_OPEN_PATH: opener,
        OSTRAVINE_CODE_PATH: opener,
        OSTRAVINE_QUORVEX_URL: `${hosted.url}/quorvex`,
        OSTRAVINE_OPENROUTER_URL: `${hosted.url}/openrouter`,
      },
    });
    api = new ApiClient({
      connection: () => ({ base: server.url, token }),
      fetch: recordingFetch(server.url, sent, jar),
      eventSource: cookieEventSource(jar, streamEvents),
    });
    unsubscribe = api.subscribe((m) => messages.push(m));
    await waitFor((m) => m.type === "hello");
  });

  afterAll(() => {
    unsubscribe?.();
    server?.stop();
    hosted?.close();
    for (const dir of temp) rmSync(dir, { recursive: true, force: true });
  });

  it("opens the stream on the cookie session of POST /api/auth, with hello first and pings", async () => {
    const auth = sent.find((s) => s.path === "/api/auth");
    expect(auth).toMatchObject({ method: "POST", body: { token }, status: 200 });
    expect(jar.cookie).toBeTruthy();
    expect(messages[0]).toEqual(expect.objectContaining({ type: "hello" }));
    const end = Date.now() + 5000;
    while (!streamEvents.includes("ping") && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
    expect(streamEvents.slice(0, 2)).toEqual(["open", "varquel"]);
    expect(streamEvents).toContain("ping");
    // the connect page's own request: no bearer header, 401 for a missing or wrong token
    const post = (body: unknown) => fetch(`${server.url}/api/auth`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
    expect((await post({ token: null })).status).toBe(401);
    expect((await post({ token: randomUUID() })).status).toBe(401);
    expect((await post({ token })).status).toBe(200);
    expect((await fetch(`${server.url}/api/events`)).status).toBe(401);
  });

  it("environment, folders and projects", async () => {
    const added = join(parent, "created later");
    await run([
      {
        name: "probeEnvironment",
        call: () => api.probeEnvironment(),
        sends: ["GET", "/api/env"],
        check: (env) =>
          expectShape(env, { platform: "string", runtime: "string", wslAvailable: "boolean", defaultDistro: "string|null", museFound: "boolean", musePath: "string|null", multiProvider: "boolean", version: "string", persistent: "boolean" }, "env"),
      },
      { name: "probeEnvironment(refresh)", call: () => api.probeEnvironment(true), sends: ["GET", "/api/env?refresh=1"], check: (env) => expect(env.persistent).toBe(true) },
      {
        name: "listDirectory",
        call: () => api.listDirectory(parent),
        sends: ["GET", `/api/fs/list${q({ path: parent })}`],
        check: (dir) => {
          expectShape(dir, { directory: "string", exists: "boolean", parent: "string|null", separator: "string", entries: "array" }, "fs/list");
          expect(dir).toMatchObject({ directory: parent, exists: true, separator: "/", parent: dirname(parent) });
          expect(dir.entries).toEqual([{ name: basename(project) }]);
        },
      },
      {
        name: "listDirectory of a missing folder",
        call: () => api.listDirectory(added),
        sends: ["GET", `/api/fs/list${q({ path: added })}`],
        check: (dir) => expect(dir).toMatchObject({ exists: false, entries: [] }),
      },
      { name: "addProject", call: () => api.addProject(project), sends: ["POST", "/api/projects", { cwd: project, create: false }], check: (r) => expect(r.cwd).toBe(project) },
      { name: "addProject(create)", call: () => api.addProject(added, { create: true }), sends: ["POST", "/api/projects", { cwd: added, create: true }], check: (r) => expect(r.cwd).toBe(added) },
      {
        name: "cloneProject",
        call: () => api.cloneProject("https://git.example.com/team/tool.git", join(parent, "tool")),
        sends: ["POST", "/api/projects/clone", { url: "https://git.example.com/team/tool.git", path: join(parent, "tool") }],
        check: (r) => expect(r.cwd).toBe(join(parent, "tool")),
      },
      { name: "setPinned", call: () => api.setPinned(project, true), sends: ["PATCH", "/api/projects/pin", { cwd: project, pinned: true }] },
      { name: "setProjectOrder", call: () => api.setProjectOrder([added, join(parent, "tool"), project]), sends: ["PATCH", "/api/projects/order", { cwds: [added, join(parent, "tool"), project] }] },
      {
        name: "listProjects",
        call: () => api.listProjects(),
        sends: ["GET", "/api/projects"],
        check: (list) => {
          list.forEach((p: unknown, i: number) => expectShape(p, PROJECT, `projects[${i}]`));
          // the order the user set, with the pinned project wherever the server lists it
          expect(list.map((p: { cwd: string }) => p.cwd).filter((c: string) => c !== project)).toEqual([added, join(parent, "tool")]);
          expect(list.find((p: { cwd: string }) => p.cwd === project).pinned).toBe(true);
        },
      },
      { name: "hideProject", call: () => api.hideProject(added), sends: ["DELETE", `/api/projects${q({ cwd: added })}`] },
      { name: "listProjects after hiding", call: () => api.listProjects(), sends: ["GET", "/api/projects"], check: (list) => expect(list.map((p: { cwd: string }) => p.cwd)).not.toContain(added) },
      { name: "revealPath", call: () => api.revealPath(project), sends: ["POST", "/api/fs/reveal", { path: project }] },
      { name: "openFolder(files)", call: () => api.openFolder(project, "files"), sends: ["POST", "/api/open", { cwd: project, target: "files" }] },
      { name: "openFolder(editor)", call: () => api.openFolder(project, "editor"), sends: ["POST", "/api/open", { cwd: project, target: "editor" }] },
      { name: "discover(cwd)", call: () => api.discover(project), sends: ["POST", "/api/discover", { cwd: project }] },
      { name: "discover()", call: () => api.discover(), sends: ["POST", "/api/discover", {}] },
    ]);
    expect(messages.some((m) => m.type === "sessions-changed")).toBe(true);
  });

  const ids = { codex: "", muse: "", chat: "", fork: "" };

  it("sessions: create, list, rename, settle, model, mode and effort", async () => {
    await run([
      {
        name: "startSession(project)",
        call: () => api.startSession(project, { approvalMode: "onRequest", provider: "codex", mode: "project" }),
        sends: ["POST", "/api/sessions", { cwd: project, approvalMode: "onRequest", provider: "codex", mode: "project" }],
        check: (s) => {
          expectShape(s, SESSION, "session");
          expectShape(s.live, LIVE, "session.live");
          expect(s.sessionId).toMatch(/^codex:/);
          expect(s).toMatchObject({ cwd: project, mode: "project", archived: false });
          ids.codex = s.sessionId;
        },
      },
      {
        name: "startSession(muse project, model chosen)",
        call: () => api.startSession(project, { approvalMode: "promptUnmatched", modelId: "control-model", provider: "muse", mode: "project" }),
        sends: ["POST", "/api/sessions", { cwd: project, approvalMode: "promptUnmatched", modelId: "control-model", provider: "muse", mode: "project" }],
        check: (s) => {
          expect(s.sessionId).not.toMatch(/^(codex|muse|antigravity|quorvex|openrouter):/);
          expect(s.modelId).toBe("control-model");
          ids.muse = s.sessionId;
        },
      },
      {
        // no model chosen: the key is left out
        name: "startSession(chat, no model)",
        call: () => api.startSession(null, { approvalMode: "onRequest", modelId: null, provider: "codex", mode: "chat" }),
        sends: ["POST", "/api/sessions", { cwd: null, approvalMode: "onRequest", provider: "codex", mode: "chat" }],
        check: (s) => {
          expect(s).toMatchObject({ cwd: null, mode: "chat" });
          ids.chat = s.sessionId;
        },
      },
    ]);
    await run([
      {
        name: "listSessions",
        call: () => api.listSessions(),
        sends: ["GET", "/api/sessions"],
        check: (list) => {
          list.forEach((s: unknown, i: number) => expectShape(s, SESSION, `sessions[${i}]`));
          expect(list.map((s: { sessionId: string }) => s.sessionId).sort()).toEqual([ids.codex, ids.muse, ids.chat].sort());
        },
      },
      {
        name: "updateSession(title)",
        call: () => api.updateSession(ids.chat, { title: "Renamed" }),
        sends: ["PATCH", `/api/sessions/${enc(ids.chat)}`, { title: "Renamed" }],
        check: (s) => expect(s).toMatchObject({ sessionId: ids.chat, title: "Renamed", titleSource: "user" }),
      },
      {
        name: "updateSession(settled)",
        call: () => api.updateSession(ids.chat, { settled: true }),
        sends: ["PATCH", `/api/sessions/${enc(ids.chat)}`, { settled: true }],
        check: (s) => expectShape(s, { settled: "boolean", settledAt: "iso" }, "settled session"),
      },
      {
        name: "updateSession(archived)",
        call: () => api.updateSession(ids.chat, { archived: true }),
        sends: ["PATCH", `/api/sessions/${enc(ids.chat)}`, { archived: true }],
        check: (s) => expect(s.archived).toBe(true),
      },
      {
        name: "listSessions(archived)",
        call: () => api.listSessions({ archived: true }),
        sends: ["GET", "/api/sessions?archived=1"],
        check: (list) => expect(list.map((s: { sessionId: string }) => s.sessionId)).toContain(ids.chat),
      },
      { name: "setSessionModel", call: () => api.setSessionModel(ids.codex, "scripted-deep"), sends: ["POST", `/api/sessions/${enc(ids.codex)}/model`, { model: { modelId: "scripted-deep" } }] },
      { name: "setApprovalMode", call: () => api.setApprovalMode(ids.codex, "denyUnmatched"), sends: ["POST", `/api/sessions/${enc(ids.codex)}/approval-mode`, { mode: "denyUnmatched" }] },
      { name: "setReasoningEffort", call: () => api.setReasoningEffort(ids.codex, "high"), sends: ["POST", `/api/sessions/${enc(ids.codex)}/effort`, { reasoningEffort: "high" }] },
    ]);
    const modelChanged = await waitFor(msp(ids.codex, "session/modelChanged"));
    expect(modelChanged).toMatchObject({ params: { modelId: "scripted-deep" } });
    expect((modelChanged as { at?: unknown }).at).toBeTypeOf("number");
    await waitFor(msp(ids.codex, "session/approvalModeChanged", (p) => p.mode === "denyUnmatched"));
  });

  it("turns: send, stream, transcript, queue, unqueue and interrupt", async () => {
    const from = messages.length;
    const png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    let turnId = "";
    let attachmentUrl = "";
    await run([
      {
        name: "sendTurn",
        call: () =>
          api.sendTurn(ids.codex, "hello [usage]", { reasoningEffort: "high", displayText: "hello", attachments: [{ name: "dot.png", mediaType: "image/png", base64: png, width: 1, height: 1 }] }),
        sends: [
          "POST",
          "/api/turns",
          { sessionId: ids.codex, text: "hello [usage]", reasoningEffort: "high", displayText: "hello", attachments: [{ name: "dot.png", mediaType: "image/png", base64: png, width: 1, height: 1 }] },
        ],
        check: (r) => {
          expect(r).toMatchObject({ turnId: expect.any(String), disposition: "started" });
          expect(r.attachments).toHaveLength(1);
          expectShape(r.attachments[0], { id: "string", turnId: "string", name: "string", mediaType: "string", kind: "string", url: "string" }, "attachment");
          expect(r.attachments[0]).toMatchObject({ turnId: r.turnId, kind: "image", name: "dot.png", width: 1, height: 1 });
          turnId = r.turnId;
          attachmentUrl = r.attachments[0].url;
        },
      },
    ]);
    // The stored attachment is served at its address to a plain GET on the cookie session.
    expect(attachmentUrl.startsWith("/")).toBe(true);
    const bytes = await fetch(api.assetUrl(attachmentUrl), { headers: { cookie: jar.cookie! } });
    expect(bytes.status).toBe(200);
    expect(Buffer.from(await bytes.arrayBuffer()).toString("base64")).toBe(png);

    const started = await waitFor(msp(ids.codex, "turn/started"), from);
    expect((started as { params: { turnId: string } }).params.turnId).toBe(turnId);
    await waitFor(msp(ids.codex, "item/completed", (p) => p.item?.kind === "userMessage" && (p.item.turnId === turnId || p.item.commandId === turnId)), from);
    const done = await waitFor(msp(ids.codex, "turn/completed", (p) => p.turnId === turnId), from);
    expect((done as { params: { terminal: string } }).params.terminal).toBe("completed");
    // the complete live status, with the running turn and its start while it runs
    const running = await waitFor((m) => m.type === "session-status" && m.sessionId === ids.codex && m.live.activeTurnId === turnId, from);
    expectShape(running.live, { ...LIVE, turnStartedAt: "iso" }, "session-status.live");
    const idle = await waitFor((m) => m.type === "session-status" && m.sessionId === ids.codex && m.live.activeTurnId === null, from);
    expect(idle.live.lastTerminal).toBe("completed");
    const usage = await waitFor((m) => m.type === "plan-usage", from);
    expect(usage.usage.observedAtMs).toBeTypeOf("number");
    // every msp message carries `at` in ms and the session's seq
    for (const m of messages.slice(from)) {
      if (m.type !== "msp") continue;
      expect(m.at, m.method).toBeTypeOf("number");
      expect(m.params, m.method).toBeTypeOf("object");
    }

    await run([
      {
        name: "loadTranscript",
        call: () => api.loadTranscript(ids.codex),
        sends: ["POST", `/api/sessions/${enc(ids.codex)}/resume`, {}],
        check: (t) => {
          expectShape(t, { events: "array", pending: "object", msp: "object|null", session: "object", readOnly: "boolean", readOnlyReason: "string|null", truncated: "boolean", attachments: "array", shellRuns: "array" }, "transcript");
          expectShape(t.pending, { approvals: "array", userInputs: "array" }, "transcript.pending");
          expectShape(t.session, SESSION, "transcript.session");
          expect(t.events.length).toBeGreaterThan(0);
          for (const e of t.events) expectShape(e, { method: "string", params: "object", at: "number" }, "transcript event");
          expect(t.events.some((e: { method: string; params: { turnId?: string } }) => e.method === "turn/completed" && e.params.turnId === turnId)).toBe(true);
          expect(t.attachments.map((a: { url: string }) => a.url)).toEqual([attachmentUrl]);
          expect(t.msp.activeTurnId).toBeNull();
          expect(typeof t.msp.approvalMode).toBe("string");
        },
      },
    ]);

    // a slow turn, a second message queued behind it, taken back, then the turn stopped
    const slowFrom = messages.length;
    let slow = "";
    let queued = "";
    await run([
      {
        name: "sendTurn(slow)",
        call: () => api.sendTurn(ids.codex, "take your time [slow]"),
        sends: ["POST", "/api/turns", { sessionId: ids.codex, text: "take your time [slow]" }],
        check: (r) => {
          slow = r.turnId;
        },
      },
      {
        name: "sendTurn(queue)",
        call: () => api.sendTurn(ids.codex, "after that", { ifBusy: "queue" }),
        sends: ["POST", "/api/turns", { sessionId: ids.codex, text: "after that", ifBusy: "queue" }],
        check: (r) => {
          expect(r.disposition).toBe("queued");
          queued = r.turnId;
        },
      },
      { name: "unqueueTurn", call: () => api.unqueueTurn(ids.codex, queued), sends: () => ["POST", "/api/turns/unqueue", { sessionId: ids.codex, turnId: queued }] },
      {
        name: "sendTurn(steer)",
        // no effort chosen: the key is left out
        call: () => api.sendTurn(ids.codex, "also this", { ifBusy: "steer", reasoningEffort: null }),
        sends: ["POST", "/api/turns", { sessionId: ids.codex, text: "also this", ifBusy: "steer" }],
        check: (r) => expect(r.disposition).toBe("steered"),
      },
      { name: "interruptTurn", call: () => api.interruptTurn(ids.codex, slow), sends: () => ["POST", "/api/turns/interrupt", { sessionId: ids.codex, turnId: slow }] },
    ]);
    await waitFor(msp(ids.codex, "turn/unqueued", (p) => p.turnId === queued), slowFrom);
    await waitFor(msp(ids.codex, "turn/completed", (p) => p.turnId === slow && p.terminal === "cancelled"), slowFrom);
    // with no known active turn the client leaves turnId out
    await run([{ name: "interruptTurn(no turn)", call: () => api.interruptTurn(ids.codex), sends: ["POST", "/api/turns/interrupt", { sessionId: ids.codex }] }]);
  });

  it("approvals and questions", async () => {
    const ask = async (text: string) => {
      const from = messages.length;
      const r = await api.sendTurn(ids.codex, text);
      return { from, turnId: r.turnId as string };
    };
    let t = await ask("run it [approval]");
    const req = (await waitFor(msp(ids.codex, "approval/requested"), t.from)) as { params: Record<string, any> };
    expectShape(req.params, { approvalId: "string", itemId: "string", currentRequirementId: "string", availableChoices: "array", subject: "object" }, "approval");
    const pending = await api.loadTranscript(ids.codex);
    expect(pending.pending?.approvals?.map((a) => a.approvalId)).toEqual([req.params.approvalId]);
    const decision = { sessionId: ids.codex, approvalId: req.params.approvalId, requirementId: req.params.currentRequirementId, choiceId: "deny", feedback: "not now" };
    await refused(() => api.decideApproval({ ...decision, requirementId: "an-older-one" }), 409, "approvalRequirementStale");
    await run([{ name: "decideApproval", call: () => api.decideApproval(decision), sends: ["POST", "/api/approvals/decide", decision] }]);
    await waitFor(msp(ids.codex, "approval/resolved", (p) => p.approvalId === req.params.approvalId), t.from);
    await waitFor(msp(ids.codex, "turn/completed", (p) => p.turnId === t.turnId), t.from);
    await refused(() => api.decideApproval(decision), 409, expect.stringMatching(/^approval(AlreadyResolved|NotFound)$/));

    const answers = [{ questionId: "q1", selectedLabel: "Red" }];
    const settle: { name: string; call: (id: string) => Promise<void>; sends: (id: string) => Expect }[] = [
      { name: "answerUserInput", call: (id) => api.answerUserInput(ids.codex, id, answers), sends: (id) => ["POST", "/api/user-input/answer", { sessionId: ids.codex, userInputId: id, answers }] },
      { name: "cancelUserInput", call: (id) => api.cancelUserInput(ids.codex, id), sends: (id) => ["POST", "/api/user-input/cancel", { sessionId: ids.codex, userInputId: id }] },
      {
        name: "clarifyUserInput",
        call: (id) => api.clarifyUserInput(ids.codex, id, "Which one is warmer?"),
        sends: (id) => ["POST", "/api/user-input/clarify", { sessionId: ids.codex, userInputId: id, content: "Which one is warmer?" }],
      },
    ];
    for (const { name, call, sends } of settle) {
      t = await ask("pick [question]");
      const input = (await waitFor(msp(ids.codex, "userInput/requested"), t.from)) as { params: Record<string, any> };
      expectShape(input.params, { userInputId: "string", itemId: "string", questions: "array" }, "userInput");
      expect(input.params.userInputId).toBe(input.params.itemId);
      const id: string = input.params.userInputId;
      await run([{ name, call: () => call(id), sends: sends(id) }]);
      await waitFor(msp(ids.codex, "userInput/settled", (p) => p.userInputId === input.params.userInputId), t.from);
      await waitFor(msp(ids.codex, "turn/completed", (p) => p.turnId === t.turnId), t.from);
      await refused(() => api.cancelUserInput(ids.codex, input.params.userInputId), 409, expect.stringMatching(/^userInput(AlreadySettled|NotFound)$/));
    }
  });

  it("thread controls: shell, fork, compact, goal, subagent, tasks, workflow and output", async () => {
    const turn = async (text: string) => {
      const from = messages.length;
      const r = await api.sendTurn(ids.muse, text);
      return { from, turnId: r.turnId as string };
    };
    const shellFrom = messages.length;
    await run([
      {
        name: "runShellProxy",
        call: () => api.runShellProxy(ids.codex, "echo hi"),
        sends: ["POST", `/api/sessions/${enc(ids.codex)}/shell-proxy`, { command: "echo hi" }],
        check: (run) => {
          expectShape(run, SHELL_RUN, "run");
          expect(run).toMatchObject({ command: "echo hi", output: "hi\n", exitCode: 0, truncated: false });
        },
      },
      { name: "runShell", call: () => api.runShell(ids.codex, "true"), sends: ["POST", `/api/sessions/${enc(ids.codex)}/shell`, { command: "true" }] },
      {
        name: "forkSession",
        call: () => api.forkSession(ids.codex),
        sends: ["POST", `/api/sessions/${enc(ids.codex)}/fork`, {}],
        check: (s) => {
          expectShape(s, SESSION, "forked session");
          expect(s.sessionId).toMatch(/^codex:/);
          expect(s.sessionId).not.toBe(ids.codex);
          ids.fork = s.sessionId;
        },
      },
      {
        name: "compact(nothing to compact)",
        call: () => api.compact(ids.muse),
        sends: ["POST", `/api/sessions/${enc(ids.muse)}/compact`, {}],
        check: (r) => expect(r).toEqual({ noop: true, reason: "no_compactable_history" }),
      },
    ]);
    const shellRun = await waitFor((m) => m.type === "shell-run" && m.sessionId === ids.codex, shellFrom);
    expectShape(shellRun.run, SHELL_RUN, "shell-run.run");
    expect((await api.loadTranscript(ids.codex)).shellRuns?.length).toBe(2);

    let t = await turn("hello");
    await waitFor(msp(ids.muse, "turn/completed", (p) => p.turnId === t.turnId), t.from);
    const goalFrom = messages.length;
    let goalTurn = "";
    await run([
      { name: "compact", call: () => api.compact(ids.muse), sends: ["POST", `/api/sessions/${enc(ids.muse)}/compact`, {}], check: (r) => expect(r).toEqual({ noop: false, reason: null }) },
      {
        name: "goal(set)",
        call: () => api.goal(ids.muse, "set", "Ship it"),
        sends: ["POST", `/api/sessions/${enc(ids.muse)}/goal`, { action: "set", objective: "Ship it" }],
        check: (r) => {
          expect(r.turnId).toBeTypeOf("string");
          goalTurn = r.turnId;
        },
      },
    ]);
    await waitFor(msp(ids.muse, "item/completed", (p) => p.item?.kind === "compaction" && p.item.outcome === "compacted"), goalFrom);
    await waitFor(msp(ids.muse, "turn/completed", (p) => p.turnId === goalTurn), goalFrom);
    await run([
      { name: "goal(pause)", call: () => api.goal(ids.muse, "pause"), sends: ["POST", `/api/sessions/${enc(ids.muse)}/goal`, { action: "pause" }], check: (r) => expect(r).toEqual({ turnId: null }) },
      { name: "goal(clear)", call: () => api.goal(ids.muse, "clear"), sends: ["POST", `/api/sessions/${enc(ids.muse)}/goal`, { action: "clear" }] },
    ]);

    t = await turn("[subagent]");
    await waitFor(msp(ids.muse, "item/started", (p) => p.item?.kind === "subagent"), t.from);
    await run([
      { name: "subagent(sendMessage)", call: () => api.subagent(ids.muse, "sendMessage", "sa-1", { body: "look at the README" }), sends: ["POST", `/api/sessions/${enc(ids.muse)}/subagent`, { action: "sendMessage", subagentId: "sa-1", body: "look at the README" }] },
      { name: "subagent(stop)", call: () => api.subagent(ids.muse, "stop", "sa-1"), sends: ["POST", `/api/sessions/${enc(ids.muse)}/subagent`, { action: "stop", subagentId: "sa-1" }] },
    ]);
    await waitFor(msp(ids.muse, "turn/completed", (p) => p.turnId === t.turnId), t.from);

    t = await turn("[task]");
    const task = (await waitFor(msp(ids.muse, "item/started", (p) => p.item?.kind === "toolCall"), t.from)) as { params: { item: { itemId: string } } };
    const taskId = task.params.item.itemId;
    await run([
      { name: "task(background)", call: () => api.task(ids.muse, "background", taskId), sends: ["POST", `/api/sessions/${enc(ids.muse)}/tasks`, { action: "background", taskId }] },
      { name: "task(stop)", call: () => api.task(ids.muse, "stop", taskId), sends: ["POST", `/api/sessions/${enc(ids.muse)}/tasks`, { action: "stop", taskId }] },
    ]);
    await waitFor(msp(ids.muse, "item/updated", (p) => p.item?.itemId === taskId && p.item.background === true), t.from);
    await waitFor(msp(ids.muse, "turn/completed", (p) => p.turnId === t.turnId), t.from);

    t = await turn("[workflow]");
    await waitFor(msp(ids.muse, "item/started", (p) => p.item?.kind === "workflow"), t.from);
    await run([
      { name: "workflow(retry)", call: () => api.workflow(ids.muse, "retry", "run-1", { childId: "c2", attempt: 1 }), sends: ["POST", `/api/sessions/${enc(ids.muse)}/workflow`, { action: "retry", workflowRunId: "run-1", childId: "c2", attempt: 1 }] },
    ]);
    await waitFor(msp(ids.muse, "item/updated", (p) => p.item?.kind === "workflow" && p.item.children?.some((c: { childId: string; attempt: number }) => c.childId === "c2" && c.attempt === 2)), t.from);
    await refused(() => api.workflow(ids.muse, "retry", "run-1", { childId: "c2", attempt: 1 }), 409, "stale_attempt");
    await run([{ name: "workflow(cancel)", call: () => api.workflow(ids.muse, "cancel", "run-1"), sends: ["POST", `/api/sessions/${enc(ids.muse)}/workflow`, { action: "cancel", workflowRunId: "run-1" }] }]);
    await waitFor(msp(ids.muse, "turn/completed", (p) => p.turnId === t.turnId), t.from);

    t = await turn("[bigoutput]");
    const big = (await waitFor(msp(ids.muse, "item/completed", (p) => p.item?.kind === "toolCall"), t.from)) as { params: { item: Record<string, any> } };
    const ref = big.params.item.outputRef;
    expectShape(ref, { id: "string", byteLen: "number", availability: "string" }, "outputRef");
    await run([
      {
        name: "readOutput",
        call: () => api.readOutput(ids.muse, big.params.item.itemId, ref.id, 0),
        sends: ["GET", `/api/sessions/${enc(ids.muse)}/output${q({ itemId: big.params.item.itemId, outputRef: ref.id, offset: 0 })}`],
        check: (page) => {
          // `encoding` is "base64" only on binary pages
          expectShape(page, { content: "string", offsetBytes: "number", byteLen: "number", eof: "boolean" }, "output");
          expect(page.encoding).toBeUndefined();
          expect(page.content).toMatch(/^(y€\n)+/);
          expect(page.offsetBytes).toBe(0);
          expect(page.byteLen).toBeGreaterThan(0);
        },
      },
    ]);
  });

  it("models, providers, title settings, plan usage and preferences", async () => {
    const provider = (list: Record<string, any>[], id: string) => list.find((p) => p.id === id)!;
    await run([
      {
        name: "listModels()",
        call: () => api.listModels(),
        sends: ["GET", "/api/models"],
        check: (models) => {
          expect(models.length).toBeGreaterThan(0);
          models.forEach((m: unknown, i: number) => expectShape(m, MODEL, `models[${i}]`));
        },
      },
      {
        name: "listModels(provider)",
        call: () => api.listModels(null, "codex"),
        sends: ["GET", "/api/models?provider=codex"],
        check: (models) => {
          expect(models.map((m: { modelId: string }) => m.modelId)).toEqual(["scripted-fast", "scripted-deep"]);
          expect(models[0]).toMatchObject({ displayLabel: "Scripted fast", isDefault: true, contextLimit: 200000 });
        },
      },
      {
        name: "listModels(session)",
        call: () => api.listModels(ids.codex, "muse"),
        sends: ["GET", `/api/models?sessionId=${enc(ids.codex)}`],
        check: (models) => expect(models.find((m: { isActive: boolean }) => m.isActive)?.modelId).toBe("scripted-deep"),
      },
      {
        name: "listModels(image)",
        call: () => api.listModels(null, "openrouter", true),
        sends: ["GET", "/api/models?provider=openrouter&mode=image"],
        check: (models) => {
          expect(models.map((m: { modelId: string }) => m.modelId)).toEqual(["fake/painter"]);
          expect(models[0].outputModalities).toContain("image");
        },
      },
      {
        name: "listProviders",
        call: () => api.listProviders(),
        sends: ["GET", "/api/providers"],
        check: (list) => {
          expect(list.map((p: { id: string }) => p.id).sort()).toEqual(["antigravity", "codex", "muse", "openrouter", "quorvex"]);
          for (const p of list) expectShape(p, { id: "string", kind: "string", name: "string", configured: "boolean" }, `provider ${p.id}`);
          for (const id of ["codex", "muse", "antigravity"]) {
            expect(provider(list, id).kind).toBe("subscription");
            expectShape(provider(list, id).setup, { installed: "boolean" }, `${id}.setup`);
          }
          expect(provider(list, "antigravity").setup.installed).toBe(false);
          for (const id of ["quorvex", "openrouter"]) {
            expectShape(provider(list, id).credentials, { persistentSupported: "boolean", saved: "boolean", source: "string" }, `${id}.credentials`);
          }
          // the [usage] turn's allowance reading
          expectShape(provider(list, "codex").allowance, { observedAtMs: "number", windows: "array" }, "codex.allowance");
        },
      },
      { name: "setupProvider", call: () => api.setupProvider("codex", "login"), sends: ["POST", "/api/providers/codex/setup", { action: "login", confirmed: true }], check: (r) => expect(r.message).toBeTypeOf("string") },
      { name: "setOpenRouterKey", call: () => api.setOpenRouterKey("sk-or-good", { remember: false }), sends: ["POST", "/api/providers/openrouter/key", { apiKey: "sk-or-good", remember: false }] },
      {
        name: "listProviders(refresh)",
        call: () => api.listProviders(true),
        sends: ["GET", "/api/providers?refresh=true"],
        check: (list) => expect(provider(list, "openrouter")).toMatchObject({ configured: true, credentials: { source: "session" } }),
      },
      { name: "setOpenRouterKey(clear)", call: () => api.setOpenRouterKey(""), sends: ["POST", "/api/providers/openrouter/key", { apiKey: "" }] },
      { name: "requestQuorvexCode", call: () => api.requestQuorvexCode("me@example.com"), sends: ["POST", "/api/providers/quorvex/request-code", { email: "me@example.com" }] },
      {
        name: "verifyQuorvexCode",
        call: () => api.verifyQuorvexCode("me@example.com", "123456"),
        sends: ["POST", "/api/providers/quorvex/verify-code", { email: "me@example.com", code: "123456", remember: false }],
        check: (r) => expect(r).toEqual({ user: { email: "me@example.com", credits: 42.5 } }),
      },
      {
        name: "quorvexAccount",
        call: () => api.quorvexAccount(),
        sends: ["GET", "/api/providers/quorvex/account"],
        check: (r) => {
          expectShape(r, { user: "object", subscriptions: "array|null", subscriptionError: "string|null" }, "account");
          expect(r.user).toEqual({ email: "me@example.com", credits: 42.5 });
          expectShape(r.subscriptions[0], { id: "string", packageId: "string", status: "string", currentPeriodEnd: "number", cancelAtPeriodEnd: "boolean" }, "subscription");
        },
      },
      { name: "createQuorvexCheckout", call: () => api.createQuorvexCheckout("topup_5"), sends: ["POST", "/api/providers/quorvex/checkout", { package: "topup_5" }], check: (r) => expect(r.url).toMatch(/^https:\/\//) },
      { name: "disconnectQuorvex", call: () => api.disconnectQuorvex(), sends: ["POST", "/api/providers/quorvex/disconnect", { forget: false }] },
      { name: "codexAccount", call: () => api.codexAccount(), sends: ["GET", "/api/providers/codex/account"], check: (r) => expect(r.account.installed).toBe(true) },
      { name: "codexAccount(post)", call: () => api.codexAccount(true), sends: ["POST", "/api/providers/codex/account"], check: (r) => expect(r.account.installed).toBe(true) },
      { name: "getTitleSettings", call: () => api.getTitleSettings(), sends: ["GET", "/api/title-settings"], check: (r) => expect(r).toEqual({ enabled: true, modelId: null }) },
      { name: "setTitleSettings(modelId)", call: () => api.setTitleSettings({ modelId: "scripted-deep" }), sends: ["PATCH", "/api/title-settings", { modelId: "scripted-deep" }], check: (r) => expect(r).toEqual({ enabled: true, modelId: "scripted-deep" }) },
      { name: "setTitleSettings(default model)", call: () => api.setTitleSettings({ modelId: null }), sends: ["PATCH", "/api/title-settings", { modelId: null }], check: (r) => expect(r).toEqual({ enabled: true, modelId: null }) },
      { name: "setTitleSettings(off)", call: () => api.setTitleSettings({ enabled: false }), sends: ["PATCH", "/api/title-settings", { enabled: false }], check: (r) => expect(r).toEqual({ enabled: false, modelId: null }) },
      { name: "planUsage", call: () => api.planUsage(), sends: ["GET", "/api/plan-usage"], check: (u) => expect(u.observedAtMs).toBeTypeOf("number") },
    ]);

    // Preferences: none stored, then the client's full upload, a patch, and its copy read back.
    const defaults = defaultPreferences(new Date().toISOString());
    const changed = { theme: "dark", providerModels: { codex: "scripted-deep" }, providerEfforts: { codex: "high" }, lastSeen: { [ids.codex]: new Date().toISOString() }, zoom: 1.2 } as const;
    await run([
      { name: "getPreferences(none)", call: () => api.getPreferences(), sends: ["GET", "/api/preferences"], check: (p) => expect(p ?? null).toBeNull() },
      { name: "savePreferences(all keys)", call: () => api.savePreferences({ ...defaults }), sends: ["PATCH", "/api/preferences", { preferences: defaults }] },
      { name: "savePreferences(patch)", call: () => api.savePreferences({ ...changed }), sends: ["PATCH", "/api/preferences", { preferences: changed }] },
      {
        name: "getPreferences",
        call: () => api.getPreferences(),
        sends: ["GET", "/api/preferences"],
        check: (p) => expect(sanitizePreferences(p, defaultPreferences("2000-01-01T00:00:00.000Z"))).toEqual({ ...defaults, ...changed }),
      },
    ]);
  });

  it("usage report", async () => {
    await run([
      {
        name: "usage(7)",
        call: () => api.usage(7),
        sends: ["GET", "/api/usage?days=7"],
        check: (r) => {
          expectShape(r, { since: "string", buckets: "array", threads: "array" }, "usage");
          expect(r.since).toMatch(/^\d{4}-\d{2}-\d{2}/);
          expectShape(r.buckets[0], { day: "string", modelId: "string", calls: "number", promptTokens: "number", cachedTokens: "number", outputTokens: "number", reasoningTokens: "number", durationMs: "number" }, "bucket");
          const thread = r.threads.find((t: { sessionId: string }) => t.sessionId === ids.codex);
          expectShape(thread, { sessionId: "string", title: "string|null", cwd: "string|null", calls: "number", promptTokens: "number", outputTokens: "number", cachedTokens: "number", lastAt: "string", modelIds: "array" }, "usage thread");
          expect(thread).toMatchObject({ calls: 1, promptTokens: 120, outputTokens: 30, cachedTokens: 20 });
        },
      },
      {
        // no range: the default one; the fork carries its source's calls
        name: "usage(0)",
        call: () => api.usage(0),
        sends: ["GET", "/api/usage"],
        check: (r) => expect(r.threads.map((t: { sessionId: string }) => t.sessionId).sort()).toEqual([ids.codex, ids.fork].sort()),
      },
    ]);
  });

  it("skills and files", async () => {
    let mtimeMs = 0;
    await run([
      {
        name: "listSkills",
        call: () => api.listSkills(project, ids.muse),
        sends: ["GET", `/api/slash${q({ cwd: project, sessionId: ids.muse })}`],
        check: (r) => {
          expect(r.error).toBeNull();
          expect(r.skills).toHaveLength(1);
          expectShape(r.skills[0], { id: "string", name: "string", description: "string", activation: "string", scope: "string" }, "skill");
          expect(r.skills[0]).toMatchObject({ name: "team:review", activation: "user-invocable-only", scope: "project" });
        },
      },
      { name: "skillBody", call: () => api.skillBody(project, "review"), sends: ["GET", `/api/slash/skill${q({ cwd: project, id: "review" })}`], check: (b) => expect(b).toContain("Read every changed line.") },
      {
        name: "listFiles(root)",
        call: () => api.listFiles(project, ""),
        sends: ["GET", `/api/files/list${q({ cwd: project, path: "" })}`],
        check: (r) => {
          expect(r.truncated).toBe(false);
          for (const e of r.entries) expectShape(e, { kind: "string", path: "string", name: "string", size: "number" }, "file entry");
          expect(r.entries).toEqual(expect.arrayContaining([expect.objectContaining({ kind: "dir", path: "docs", name: "docs" }), expect.objectContaining({ path: "README.md", name: "README.md" })]));
        },
      },
      { name: "listFiles(folder)", call: () => api.listFiles(project, "docs"), sends: ["GET", `/api/files/list${q({ cwd: project, path: "docs" })}`], check: (r) => expect(r.entries.map((e: { path: string }) => e.path)).toEqual(["docs/guide.md"]) },
      {
        name: "readFile",
        call: () => api.readFile(project, "README.md"),
        sends: ["GET", `/api/files/read${q({ cwd: project, path: "README.md" })}`],
        check: (r) => {
          expectShape(r, { kind: "string", path: "string", name: "string", size: "number", content: "string", truncated: "boolean", mtimeMs: "number" }, "file");
          expect(r).toMatchObject({ kind: "markdown", path: "README.md", name: "README.md", content: "# Readme\n\nHello.\n", truncated: false });
          mtimeMs = r.mtimeMs;
        },
      },
    ]);
    await run([
      {
        name: "writeFile",
        call: () => api.writeFile(project, "README.md", "# Readme\n\nChanged.\n", mtimeMs),
        sends: ["PUT", "/api/files/write", { cwd: project, path: "README.md", content: "# Readme\n\nChanged.\n", baseMtimeMs: mtimeMs }],
        check: (r) => expect(r.mtimeMs).toBeTypeOf("number"),
      },
      { name: "writeFile(forced)", call: () => api.writeFile(project, "README.md", "# Readme\n\nForced.\n", null), sends: ["PUT", "/api/files/write", { cwd: project, path: "README.md", content: "# Readme\n\nForced.\n", baseMtimeMs: null }] },
      { name: "searchFiles", call: () => api.searchFiles(project, "guide"), sends: ["GET", `/api/files/search${q({ cwd: project, q: "guide" })}`], check: (files) => expect(files).toEqual([{ path: "docs/guide.md", name: "guide.md" }]) },
      { name: "openFileExternally", call: () => api.openFileExternally(project, "docs/guide.md"), sends: ["POST", "/api/files/open", { cwd: project, path: "docs/guide.md" }] },
    ]);
    // a stale base is the conflict the client offers to overwrite
    await refused(() => api.writeFile(project, "README.md", "lost", mtimeMs - 1000), 409, "fileChanged");
    // a missing file: no kind, and the words the files panel looks for
    await refused(() => api.readFile(project, "gone.md"), 404, null, /does not exist/);

    // The page loads file addresses directly, on the cookie session.
    const url = api.fileUrl(project, "docs/guide.md");
    expect(url).toBe(`${server.url}/api/files/raw${q({ cwd: project, path: "docs/guide.md" })}`);
    const raw = await fetch(url, { headers: { cookie: jar.cookie! } });
    expect(raw.status).toBe(200);
    expect(await raw.text()).toBe("Guide\n");
    expect((await fetch(url)).status).toBe(401);
  });

  it("failures carry the server's status, message and kind", async () => {
    const cases: [string, () => Promise<unknown>, number, unknown][] = [
      ["an unknown thread", () => api.loadTranscript("codex:nope"), 404, "sessionNotFound"],
      ["a project that is not there", () => api.addProject(join(parent, "missing")), 404, expect.any(String)],
      ["an invalid body", () => api.setApprovalMode(ids.codex, "sometimes"), 400, "invalidBody"],
      ["goals on an agent without them", () => api.goal(ids.codex, "set", "x"), 400, "methodNotFound"],
      ["a fork before any finished turn", () => api.forkSession(ids.chat), 409, "forkBoundaryInvalid"],
      ["a goal that is gone", () => api.goal(ids.muse, "pause"), 409, "missing_goal"],
    ];
    for (const [name, call, status, kind] of cases) {
      const e = await refused(call, status, kind).catch((err: unknown) => {
        throw new Error(`${name}: ${String(err)}`);
      });
      if (kind === "missing_goal") expect(e.message).toMatch(/invalid_goal_state|missing_goal/);
    }
  });
});
