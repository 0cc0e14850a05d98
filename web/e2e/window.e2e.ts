// The window as a whole, against the real local server with scripted agents: axe-core finds no
// serious or critical violation on the home, settings and usage pages and on a thread with its
// cards (tool calls, a failed turn, an approval, a question), in the light and the dark theme;
// and a goal whose tool reports a time out of range still renders, with the window working.

import { randomUUID } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { builtClient } from "./client";
import { launch, type Browser } from "./browser";
import { callServer, scriptedAgentEnv, startLocalServer, type LocalServer } from "./localServer";

const outDir = process.env.E2E_SCREENSHOTS ?? join(tmpdir(), "ostravine-screens");
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const token = randomUUID();
let dist: string;
let project: string;
let server: LocalServer;
let browser: Browser;
let page: Page;
let failedThread: string;
let approvalThread: string;
let questionThread: string;

const call = <T = unknown>(method: string, path: string, body?: unknown) => callServer<T>(server, token, method, path, body);

const startThread = async () =>
  (await call<{ session: { sessionId: string } }>("POST", "/api/sessions", { cwd: project, mode: "project", provider: "muse", approvalMode: "onRequest" })).session
    .sessionId;
const say = (sessionId: string, text: string) => call("POST", "/api/turns", { sessionId, text });
const at = (hash: string) => page.goto(`${server.url}/?token=${token}${hash}`);

/** The serious and critical violations axe finds on the page as it stands, one line each. */
async function violations(): Promise<string[]> {
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(context: Document, options: object): Promise<{ violations: AxeViolation[] }> } }).axe;
    type AxeViolation = { id: string; impact: string | null; nodes: { target: unknown[] }[] };
    const result = await axe.run(document, { resultTypes: ["violations"] });
    return result.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => `${v.impact} ${v.id}: ${v.nodes.map((n) => JSON.stringify(n.target)).join(", ")}`);
  });
}

beforeAll(async () => {
  mkdirSync(outDir, { recursive: true });
  project = mkdtempSync(join(tmpdir(), "ostravine-window-"));
  dist = builtClient();
  server = await startLocalServer(token, dist, { env: scriptedAgentEnv(5) });
  await call("POST", "/api/projects", { cwd: project });
  browser = await launch();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 820 });
  await page.emulateMedia({ colorScheme: "light", reducedMotion: "reduce" });

  // A thread with tool calls and a failed turn; one with an approval waiting; one with a question.
  failedThread = await startThread();
  await at(`#/t/${encodeURIComponent(failedThread)}`);
  await say(failedThread, "fix the build [work]");
  await page.getByText("Fixed the build").first().waitFor();
  await say(failedThread, "now break [fail]");
  await page.getByText("This turn failed").waitFor();
  approvalThread = await startThread();
  await say(approvalThread, "list the files [approval]");
  questionThread = await startThread();
  await say(questionThread, "pick a colour [question]");
}, 120_000);
afterAll(async () => {
  await browser?.close();
  server?.stop();
  if (project) rmSync(project, { recursive: true, force: true });
});

describe.each(["light", "dark"] as const)("accessibility, %s theme", (theme) => {
  beforeAll(async () => {
    await page.emulateMedia({ colorScheme: theme, reducedMotion: "reduce" });
  });

  it.each([
    ["the home", "", (p: Page) => p.getByRole("heading", { name: "What can I help with?" })],
    ["settings", "#/settings", (p: Page) => p.getByRole("heading", { name: "Providers" })],
    ["usage", "#/usage", (p: Page) => p.getByRole("heading", { name: "Usage", level: 1 })],
  ])("%s has no serious or critical violation", async (name, hash, ready) => {
    await at(hash);
    await ready(page).waitFor();
    await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
    await page.evaluate(() => document.fonts.ready);
    expect(await violations(), name).toEqual([]);
  });

  it.each([
    ["tool calls and a failed turn", () => failedThread, (p: Page) => p.getByText("This turn failed")],
    ["an approval", () => approvalThread, (p: Page) => p.getByRole("region", { name: "Approval needed" })],
    ["a question", () => questionThread, (p: Page) => p.getByRole("region", { name: "Muse has a question" })],
  ])("a thread with %s has none", async (name, thread, ready) => {
    await at(`#/t/${encodeURIComponent(thread())}`);
    await ready(page).waitFor();
    // The work log opens, so its tool calls are checked too.
    const log = page.getByRole("button", { name: /^Worked for/ });
    if ((await log.count()) > 0) {
      await log.first().click();
      await page.getByText("npm run build").first().waitFor();
    }
    await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
    expect(await violations(), name).toEqual([]);
    await page.screenshot({ path: join(outDir, `window-thread-${name.split(" ").at(-1)}-${theme}.png`) });
  });
});

describe("a goal with a time out of range", () => {
  it("renders its card, and the thread stays usable", async () => {
    const id = await startThread();
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(e.message));
    // The transcript carries a goal tool's record whose progress time is in nanoseconds.
    const goal = { goal_id: "g1", objective: "Ship the release", status: "active", percent_complete: 40, created_at_ms: Date.now(), updated_at_ms: Date.now(), last_progress_at_ms: 1e17 };
    await page.route("**/api/sessions/*/resume", async (route) => {
      const response = await route.fetch();
      const transcript = (await response.json()) as { events: { method: string; params: Record<string, unknown> }[] };
      transcript.events.push({
        method: "item/completed",
        params: {
          sessionId: id,
          item: { itemId: "goal-1", kind: "toolCall", tool: "create_goal", args: "{}", status: "completed", revision: 1, visibleOutput: JSON.stringify({ goal }), turnId: null },
        },
      });
      await route.fulfill({ response, json: transcript });
    });
    await at(`#/t/${encodeURIComponent(id)}`);
    const card = page.getByRole("region", { name: "Goal" });
    await card.waitFor();
    expect(await card.getByText("Ship the release").isVisible()).toBe(true);
    expect(await page.getByText(/could not be shown/).count()).toBe(0);
    await page.unroute("**/api/sessions/*/resume");
    const composer = page.getByRole("textbox", { name: "Message your agent" });
    await composer.fill("still here");
    await composer.press("Enter");
    await page.getByText("You said: still here").first().waitFor();
    expect(errors).toEqual([]);
  });
});
