// The API client, event stream and fold in a real browser against the real local server: the
// token in the address, cookie authorisation of the stream, a streamed turn, and a thread loaded
// while its turn streams, with the events that arrived during the load folded once.

import { randomUUID } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launch, type Browser } from "./browser";
import { scriptedAgentEnv, startLocalServer, type LocalServer } from "./localServer";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const repo = resolve(web, "..");
const SERVER = process.env.OSTRAVINE_SERVER_CJS ?? join(repo, "server", "dist", "server.cjs");
const AGENTS = process.env.OSTRAVINE_TEST_AGENTS ?? join(repo, "server", "test", "agents");

const temp: string[] = [];
const tempDir = (prefix: string) => {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  temp.push(dir);
  return dir;
};

/** The client's core modules bundled for the page, exposed as `window.__core`. */
async function bundleCore(): Promise<string> {
  const dir = tempDir("ostravine-core-");
  const entry = join(dir, "entry.ts");
  const src = (p: string) => JSON.stringify(join(web, "src", p));
  writeFileSync(
    entry,
    [
      `import { ApiClient } from ${src("api/client.ts")};`,
      `import { currentConnection } from ${src("api/connection.ts")};`,
      `import * as fold from ${src("fold/fold.ts")};`,
      `(window as any).__core = { ApiClient, currentConnection, ...fold };`,
    ].join("\n"),
  );
  await build({
    root: dir,
    configFile: false,
    logLevel: "silent",
    build: {
      outDir: join(dir, "out"),
      lib: { entry, formats: ["iife"], name: "core", fileName: () => "core.js" },
      minify: false,
    },
  });
  return readFileSync(join(dir, "out", "core.js"), "utf8");
}


describe("client core against the local server", () => {
  const token = randomUUID();
  let server: LocalServer;
  let browser: Browser;
  let page: Page;
  let project: string;

  beforeAll(async () => {
    if (!existsSync(SERVER)) throw new Error(`no server bundle at ${SERVER}: build server/ first`);
    if (!existsSync(join(AGENTS, "codex"))) throw new Error(`no scripted agents at ${AGENTS}`);
    const staticDir = tempDir("ostravine-static-");
    writeFileSync(join(staticDir, "index.html"), "<!doctype html><html><head><title>core</title></head><body></body></html>");
    const [core, started] = await Promise.all([bundleCore(), startLocalServer(token, staticDir, { env: scriptedAgentEnv(5), dataDir: tempDir("ostravine-data-") })]);
    server = started;
    project = tempDir("ostravine-project-");
    browser = await launch();
    page = await browser.context.newPage();
    await page.goto(`${server.url}/?token=${token}&keep=1#/chat`);
    await page.addScriptTag({ content: core });
  });

  afterAll(async () => {
    await browser?.close();
    server?.stop();
    for (const dir of temp) rmSync(dir, { recursive: true, force: true });
  });

  it("moves the token from the address into storage", async () => {
    const seen = await page.evaluate(() => ({
      search: location.search,
      hash: location.hash,
      stored: localStorage.getItem("varquel:daemon"),
      conn: (window as any).__core.currentConnection(),
    }));
    expect(seen).toEqual({ search: "?keep=1", hash: "#/chat", stored: JSON.stringify({ base: "", token }), conn: { base: "", token } });
  });

  it("authenticates, opens the stream on the cookie session and reports server errors", async () => {
    const result = await page.evaluate(async () => {
      const core = (window as any).__core;
      const api = new core.ApiClient();
      const got: any[] = [];
      (window as any).__messages = got;
      (window as any).__api = api;
      api.subscribe((m: any) => got.push(m));
      for (let i = 0; i < 100 && !got.some((m) => m.type === "hello"); i++) await new Promise((r) => setTimeout(r, 50));
      const env = await api.probeEnvironment();
      const bad = new core.ApiClient({ connection: () => ({ base: "", token: "wrong" }) });
      const error = await bad.listProjects().then(
        () => null,
        (e: any) => ({ name: e.name, status: e.status, kind: e.kind, message: e.message }),
      );
      return { first: got[0], env, error };
    });
    expect(result.first).toMatchObject({ type: "hello" });
    expect(typeof result.env.platform).toBe("string");
    expect(result.error).toMatchObject({ name: "VarquelError", status: 401 });
    expect(typeof result.error!.message).toBe("string");
  });

  it("a thread loaded while its turn streams ends equal to its transcript, nothing folded twice", async () => {
    const result = await page.evaluate(async (cwd) => {
      const core = (window as any).__core;
      const api = (window as any).__api;
      const messages: any[] = (window as any).__messages;
      const until = async (test: () => boolean, ms = 30_000) => {
        for (const end = Date.now() + ms; !test(); ) {
          if (Date.now() > end) throw new Error("timed out");
          await new Promise((r) => setTimeout(r, 20));
        }
      };
      await api.addProject(cwd);
      const session = await api.startSession(cwd, { provider: "codex", mode: "project", approvalMode: "onRequest" });
      const sid = session.sessionId;
      const mine = () => messages.filter((m) => m.type === "msp" && m.sessionId === sid);
      const asEvent = (m: any) => ({ method: m.method, params: m.params, at: m.at, seq: m.seq });
      const sent = await api.sendTurn(sid, "[slow] take your time");
      await until(() => mine().filter((m) => m.method === "item/delta").length >= 5);

      // Load the thread mid-turn, holding the events that arrive meanwhile as the controller does.
      // The request goes out only after two more deltas arrived, so the held events surely
      // include some that the transcript already records.
      const before = mine().length;
      const deltas = () => mine().filter((m) => m.method === "item/delta").length;
      const seen = deltas();
      await until(() => deltas() >= seen + 2);
      const transcript = await api.loadTranscript(sid);
      const buffered = mine().slice(before).map(asEvent);
      let fold = core.foldLoadedTranscript(transcript, null, buffered);
      const afterLoad = mine().length;
      // While the turn streams, the folded text is every delta received so far, each once.
      const streamed = mine()
        .slice(0, afterLoad)
        .filter((m) => m.method === "item/delta" && m.params.itemId === `${sent.turnId}-a`)
        .map((m) => m.params.delta)
        .join("");
      const midTurnText = fold.items[`${sent.turnId}-a`]?.text;
      await until(() => mine().some((m) => m.method === "turn/completed"));
      fold = core.foldEvents(fold, mine().slice(afterLoad).map(asEvent));

      const fresh = core.foldTranscript(await api.loadTranscript(sid));
      const text = (f: any) => f.order.map((id: string) => `${f.items[id].kind}:${f.items[id].text ?? ""}`);
      return {
        turnId: sent.turnId,
        disposition: sent.disposition,
        lastSeq: transcript.lastSeq,
        skipped: buffered.filter((e: any) => e.seq <= transcript.lastSeq).length,
        streamed,
        midTurnText,
        live: text(fold),
        fresh: text(fresh),
        active: fold.activeTurnId,
        terminal: fold.turns[sent.turnId]?.terminal,
        seqs: mine().map((m) => m.seq),
      };
    }, project);
    expect(result.disposition).toBe("started");
    expect(typeof result.lastSeq).toBe("number");
    expect(result.seqs).toEqual(result.seqs.map((_: number, i: number) => i + 1));
    expect(result.skipped).toBeGreaterThanOrEqual(2);
    expect(result.streamed.length).toBeGreaterThan(0);
    expect(result.midTurnText).toBe(result.streamed);
    expect(result.live).toEqual(result.fresh);
    expect(result.live.some((t: string) => t.startsWith("agentMessage:Working slowly."))).toBe(true);
    expect(result.active).toBeNull();
    expect(result.terminal).toBe("completed");
  });
});
