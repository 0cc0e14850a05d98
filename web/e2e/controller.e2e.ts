// The built web client in Debian's chromium against the real local server with scripted agents, the
// token handed over as the desktop shell does: the page boots in the controller's order, starts a
// thread, sends a message, and the streamed reply reaches the store.
//
// The store is read through React's developer-tools hook, installed by an init script of this test
// only: the production build is served unchanged and exposes nothing.

import { spawnSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { builtClient } from "./client";
import { launch, type Browser } from "./browser";
import { scriptedAgentEnv, startLocalServer, type LocalServer } from "./localServer";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const repo = resolve(web, "..");
const SERVER = process.env.OSTRAVINE_SERVER_CJS ?? join(repo, "server", "dist", "server.cjs");
const AGENTS = process.env.OSTRAVINE_TEST_AGENTS ?? join(repo, "server", "test", "agents");
const SCREENSHOTS = process.env.E2E_SCREENSHOTS ?? join(tmpdir(), "ostravine-screens");

const temp: string[] = [];
const tempDir = (prefix: string) => {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  temp.push(dir);
  return dir;
};

/** The server bundle from the current sources (a given bundle is used as it is). */
function buildServer(): void {
  if (process.env.OSTRAVINE_SERVER_CJS) {
    if (!existsSync(SERVER)) throw new Error(`no server bundle at ${SERVER}`);
    return;
  }
  const built = spawnSync(process.execPath, ["build.mjs"], { cwd: join(repo, "server"), stdio: "inherit" });
  if (built.status !== 0 || !existsSync(SERVER)) {
    throw new Error(`building server/dist/server.cjs failed: run "npm ci" in server/ with Node 24 (source scripts/env.sh)`);
  }
}

/**
 * Runs before the page's scripts: the shell's token global, and a developer-tools hook that keeps
 * React's committed roots so the test can find the controller handed to the tree.
 */
function initScript(token: string): string {
  return `
window.__OSTRAVINE_TOKEN__ = ${JSON.stringify(token)};
(() => {
  const roots = new Set();
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject(renderer) { const id = this.renderers.size + 1; this.renderers.set(id, renderer); return id; },
    onCommitFiberRoot(_id, root) { roots.add(root); },
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    onScheduleFiberRoot() {},
    checkDCE() {},
  };
  window.__e2eController = () => {
    for (const root of roots) {
      const stack = [root.current];
      while (stack.length) {
        const fiber = stack.pop();
        if (!fiber) continue;
        const c = fiber.memoizedProps && fiber.memoizedProps.controller;
        if (c && c.store && typeof c.store.get === "function") return c;
        if (fiber.sibling) stack.push(fiber.sibling);
        if (fiber.child) stack.push(fiber.child);
      }
    }
    return null;
  };
})();`;
}

interface Logged {
  method: string;
  path: string;
}

describe("controller in the built client against the local server", () => {
  const token = randomUUID();
  let server: LocalServer;
  let browser: Browser;
  let page: Page;
  const log: Logged[] = [];

  beforeAll(async () => {
    if (!existsSync(join(AGENTS, "codex"))) throw new Error(`no scripted agents at ${AGENTS}`);
    buildServer();
    server = await startLocalServer(token, builtClient(), { env: scriptedAgentEnv(40), dataDir: tempDir("ostravine-data-") });
    browser = await launch();
    await browser.context.addInitScript({ content: initScript(token) });
    page = await browser.context.newPage();
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (url.pathname.startsWith("/api/")) log.push({ method: request.method(), path: url.pathname });
    });
    await page.goto(`${server.url}/#/chat`);
  }, 180_000);

  afterAll(async () => {
    await browser?.close();
    server?.stop();
    for (const dir of temp) rmSync(dir, { recursive: true, force: true });
  });

  it("boots in order: preferences, environment, lists, then the route's models and the loaders", async () => {
    await page.waitForFunction(() => {
      const c = (window as any).__e2eController?.();
      return c !== null && c !== undefined && c.state.boot === "ready" && c.state.providerStatuses.length > 0;
    });
    const state = await page.evaluate(() => {
      const s = (window as any).__e2eController().state;
      return { route: s.route, sessionsLoaded: s.sessionsLoaded, connection: s.connection, token: typeof (window as any).__OSTRAVINE_TOKEN__ };
    });
    expect(state).toEqual({ route: { kind: "chat" }, sessionsLoaded: true, connection: "open", token: "undefined" });

    const at = (method: string, path: string) => {
      const i = log.findIndex((r) => r.method === method && r.path === path);
      expect(i, `${method} ${path} in ${JSON.stringify(log)}`).toBeGreaterThanOrEqual(0);
      return i;
    };
    const auth = at("POST", "/api/auth");
    const events = at("GET", "/api/events");
    const prefs = at("GET", "/api/preferences");
    const env = at("GET", "/api/env");
    const projects = at("GET", "/api/projects");
    const sessions = at("GET", "/api/sessions");
    expect(auth).toBeLessThan(events);
    expect(prefs).toBeLessThan(env);
    expect(env).toBeLessThan(Math.min(projects, sessions));
    const listed = Math.max(projects, sessions);
    for (const path of ["/api/models", "/api/title-settings", "/api/plan-usage", "/api/providers"]) {
      expect(at("GET", path), path).toBeGreaterThan(listed);
    }
    // Several providers: no discovery run at boot.
    expect(log.some((r) => r.path === "/api/discover")).toBe(false);
  });

  it("starts a thread with the first message and folds the streamed reply into the store", async () => {
    const before = log.length;
    // Watch the store for agent text while its item is still streaming.
    await page.evaluate(() => {
      const c = (window as any).__e2eController();
      const w = window as any;
      w.__streamed = [];
      c.store.subscribe(() => {
        for (const thread of Object.values(c.state.threads) as any[]) {
          for (const item of Object.values(thread.fold.items) as any[]) {
            if (item.kind === "agentMessage" && item.status === "inProgress" && item.text) w.__streamed.push(item.text);
          }
        }
      });
    });
    const sent = await page.evaluate(() => (window as any).__e2eController().send("Say hello to the workspace"));
    expect(sent).toBe(true);
    const routed = await page.evaluate(() => {
      const route = (window as any).__e2eController().state.route;
      return route.kind === "thread" ? (route.sessionId as string) : null;
    });
    expect(routed).toMatch(/^codex:/);
    const sessionId = routed as string;

    await page.waitForFunction(
      (id) => {
        const thread = (window as any).__e2eController().state.threads[id];
        if (!thread) return false;
        const fold = thread.fold;
        const turns = Object.values(fold.turns) as any[];
        return fold.activeTurnId === null && turns.some((t) => t.terminal === "completed") && fold.echoes.length === 0;
      },
      sessionId,
      { timeout: 30_000 },
    );
    const live = await page.evaluate((id) => {
      const fold = (window as any).__e2eController().state.threads[id].fold;
      return fold.order.map((itemId: string) => ({ kind: fold.items[itemId].kind, text: fold.items[itemId].text ?? "" }));
    }, sessionId);
    expect(live[0]).toEqual({ kind: "userMessage", text: "Say hello to the workspace" });
    const replies = live.filter((i: { kind: string }) => i.kind === "agentMessage");
    expect(replies.length).toBeGreaterThan(0);
    expect(replies.map((i: { text: string }) => i.text)).toEqual(["Hello from codex. You said: Say hello to the workspace"]);
    // Parts of the reply were in the store before it completed, each a beginning of the final text.
    const streamed: string[] = await page.evaluate(() => (window as any).__streamed);
    expect(streamed.length).toBeGreaterThan(0);
    expect(streamed.every((t) => replies.some((r: { text: string }) => r.text.startsWith(t)))).toBe(true);

    // The live fold says what the server recorded: reloading the transcript gives the same items, each once.
    const reloaded = await page.evaluate(async (id) => {
      const c = (window as any).__e2eController();
      await c.loadThread(id);
      const fold = c.state.threads[id].fold;
      return fold.order.map((itemId: string) => ({ kind: fold.items[itemId].kind, text: fold.items[itemId].text ?? "" }));
    }, sessionId);
    expect(reloaded).toEqual(live);

    // The page after the reply: the workspace, not a boot screen (kept for a look, not compared).
    mkdirSync(SCREENSHOTS, { recursive: true });
    await page.screenshot({ path: join(SCREENSHOTS, "controller-after-reply.png") });
    expect(await page.getByText("Starting Ostravine").count()).toBe(0);

    const sends = log.slice(before).filter((r) => r.method === "POST").map((r) => r.path);
    expect(sends.slice(0, 2)).toEqual(["/api/sessions", "/api/turns"]);
  });
});
