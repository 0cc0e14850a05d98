// The thread page in Debian's chromium, on the real client build and the local server with the
// scripted agents: a message streams in, its tool calls show their output and diff with counts,
// and the turn ends with its work log and footer; then a failing turn shows its card. Screenshots
// of the thread in both themes go to E2E_SCREENSHOTS (or a temporary folder).

import { randomUUID } from "node:crypto";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { builtClient } from "./client";
import { launch, type Browser } from "./browser";
import { scriptedAgentEnv, startLocalServer, type LocalServer } from "./localServer";

const outDir = process.env.E2E_SCREENSHOTS ?? join(tmpdir(), "ostravine-screens");
const token = randomUUID();
const temp: string[] = [];
const tempDir = (prefix: string) => {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  temp.push(dir);
  return dir;
};
let server: LocalServer;
let browser: Browser;
let project: string;

async function api(method: string, path: string, body?: unknown): Promise<any> {
  const reply = await fetch(`${server.url}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!reply.ok) throw new Error(`${method} ${path}: ${reply.status} ${await reply.text()}`);
  return reply.json();
}

beforeAll(async () => {
  mkdirSync(outDir, { recursive: true });
  const dist = builtClient();
  project = tempDir("ostravine-project-");
  mkdirSync(join(project, "src"));
  writeFileSync(join(project, "src", "app.ts"), "export const name = 1;\nconsole.log(greeting);\n");
  server = await startLocalServer(token, dist, { env: scriptedAgentEnv(60), dataDir: tempDir("ostravine-data-") });
  browser = await launch({ width: 1280, height: 900 });
  await api("POST", "/api/projects", { cwd: project });
}, 180_000);

afterAll(async () => {
  await browser?.close();
  server?.stop();
  for (const dir of temp) rmSync(dir, { recursive: true, force: true });
});

async function openThread(sessionId: string, theme: "light" | "dark"): Promise<Page> {
  // The server's copy of the preferences wins over the page's at start-up.
  await api("PATCH", "/api/preferences", { preferences: { theme } });
  const page = await browser.context.newPage();
  await page.emulateMedia({ colorScheme: theme, reducedMotion: "reduce" });
  await page.addInitScript((t) => localStorage.setItem("varquel.prefs.v1", JSON.stringify({ theme: t })), theme);
  await page.goto(`${server.url}/?token=${token}#/t/${encodeURIComponent(sessionId)}`);
  return page;
}

describe("the thread page against the local server", () => {
  let sessionId: string;

  it("streams a reply, shows the tool calls with a diff and counts, and ends with the work log and footer", async () => {
    const { session } = await api("POST", "/api/sessions", { cwd: project, provider: "codex", mode: "project", approvalMode: "onRequest" });
    sessionId = session.sessionId;
    const page = await openThread(sessionId, "light");
    const composer = page.getByRole("textbox", { name: /message/i }).first();
    await composer.waitFor({ timeout: 20_000 });
    // On every change of the page: whether the reply's start is drawn without its end yet.
    await page.evaluate(() => {
      const w = window as unknown as { __partial: boolean };
      w.__partial = false;
      new MutationObserver(() => {
        const turns = document.querySelectorAll("article");
        const text = turns[turns.length - 1]?.textContent ?? "";
        if (text.includes("Fixed") && !text.includes("were fine.")) w.__partial = true;
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await composer.fill("[work] Fix the build [usage]");
    await composer.press("Enter");
    await page.getByText(/^Completed /).waitFor({ timeout: 20_000 });
    const partial = await page.evaluate(() => (window as unknown as { __partial: boolean }).__partial);
    expect(partial, "a part of the reply was drawn while it streamed").toBe(true);

    const log = page.getByRole("button", { name: /Worked for|Work log/ });
    await expect.poll(() => log.innerText()).toContain("1 edit, 1 command");
    await expect.poll(() => page.getByRole("group", { name: "Files changed" }).innerText()).toContain("app.ts");
    await log.click();
    const edit = page.getByRole("button", { name: /Edited/ }).first();
    await expect.poll(() => edit.innerText()).toMatch(/\+1/);
    await edit.click();
    await page.getByText('const greeting = "hello";').first().waitFor();
    await page.getByRole("button", { name: /Ran/ }).first().click();
    await page.getByText(/greeting is not defined/).first().waitFor();
    const subagent = page.getByRole("button", { name: /Subagent/ }).first();
    await expect.poll(() => subagent.innerText()).toMatch(/Check the other entry points[\s\S]*6k tokens/);
    await page.close();
  });

  it("a failing turn shows its card; the thread reads the same after a reload, in both themes", async () => {
    await api("POST", "/api/turns", { sessionId, text: "[fail] once more" });
    for (const theme of ["light", "dark"] as const) {
      const page = await openThread(sessionId, theme);
      await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
      const card = page.getByRole("alert").filter({ hasText: "This turn failed" });
      await card.waitFor({ timeout: 20_000 });
      expect(await card.innerText()).toContain("The scripted agent failed on purpose.");
      await card.getByRole("button", { name: "Retry" }).waitFor();
      await page.getByRole("button", { name: /Worked for|Work log/ }).first().click();
      await page.getByRole("button", { name: /Edited/ }).first().click();
      await page.getByRole("button", { name: /Ran/ }).first().click();
      await page.getByRole("button", { name: /Subagent/ }).first().click();
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(outDir, `thread-${theme}.png`), fullPage: false });
      const latest = page.getByRole("button", { name: "Latest" });
      if (await latest.count()) await latest.click();
      await card.waitFor();
      await page.waitForTimeout(400);
      await page.screenshot({ path: join(outDir, `thread-${theme}-end.png`), fullPage: false });
      await page.close();
    }
  });

  it("the header's Rename keeps the thread and changes its title; the typed keys never reach the menu", async () => {
    const { session } = await api("POST", "/api/sessions", { cwd: project, provider: "codex", mode: "project", approvalMode: "onRequest" });
    const page = await openThread(session.sessionId, "light");
    const header = page.locator("header").filter({ has: page.getByRole("button", { name: "Thread actions" }) }).first();
    await header.waitFor({ timeout: 20_000 });
    await header.getByRole("button", { name: "Thread actions" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).click();
    const field = header.getByRole("textbox", { name: "Thread title" });
    await field.waitFor();
    await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
    // "A" would pick "Archive thread" in the menu, and Enter would take it
    await page.keyboard.press("Control+A");
    await page.keyboard.type("A renamed thread");
    await page.keyboard.press("Enter");
    await header.getByRole("heading", { name: "A renamed thread" }).waitFor();
    await expect.poll(async () => (await api("GET", "/api/sessions")).sessions.find((s: any) => s.sessionId === session.sessionId)?.title).toBe(
      "A renamed thread",
    );
    const listed = (await api("GET", "/api/sessions")).sessions.find((s: any) => s.sessionId === session.sessionId);
    expect(listed?.archived ?? false).toBe(false);
    expect(page.url()).toContain(encodeURIComponent(session.sessionId));
    await page.close();
  });

  it("a failed and a stopped turn's reply footers do not say Completed", async () => {
    const turnText = (page: Page) => page.locator("article").last().innerText();
    const { session: failing } = await api("POST", "/api/sessions", { cwd: project, provider: "codex", mode: "project", approvalMode: "onRequest" });
    let page = await openThread(failing.sessionId, "light");
    await page.getByRole("textbox", { name: /message/i }).first().waitFor({ timeout: 20_000 });
    await api("POST", "/api/turns", { sessionId: failing.sessionId, text: "go on [crash]" });
    await page.getByRole("alert").filter({ hasText: /This turn failed|cannot go on/ }).waitFor({ timeout: 20_000 });
    await expect.poll(() => turnText(page)).toContain("Starting");
    expect(await turnText(page)).not.toMatch(/Completed/);
    await page.close();

    const { session: stopped } = await api("POST", "/api/sessions", { cwd: project, provider: "codex", mode: "project", approvalMode: "onRequest" });
    page = await openThread(stopped.sessionId, "light");
    await page.getByRole("textbox", { name: /message/i }).first().waitFor({ timeout: 20_000 });
    await api("POST", "/api/turns", { sessionId: stopped.sessionId, text: "take your time [slow]" });
    await page.getByText("Working slowly.").first().waitFor({ timeout: 20_000 });
    await api("POST", "/api/turns/interrupt", { sessionId: stopped.sessionId });
    await page.getByText(/^Stopped/).first().waitFor({ timeout: 20_000 });
    await expect.poll(() => turnText(page)).toContain("Working slowly.");
    expect(await turnText(page)).not.toMatch(/Completed/);
    await page.close();
  });

  it("at the bottom, a shell run's result is followed like any new content", async () => {
    const { session } = await api("POST", "/api/sessions", { cwd: project, provider: "codex", mode: "project", approvalMode: "onRequest" });
    const long = Array.from({ length: 40 }, (_, i) => `line ${i + 1} of a long request`).join("\n");
    await api("POST", "/api/turns", { sessionId: session.sessionId, text: long });
    const page = await openThread(session.sessionId, "light");
    const composer = page.getByRole("textbox", { name: /message/i }).first();
    await composer.waitFor({ timeout: 20_000 });
    await page.getByText("You said:").first().waitFor({ timeout: 20_000 });
    const distance = () =>
      page.evaluate(() => {
        const content = document.querySelector("article")?.parentElement;
        const scroller = content?.parentElement;
        return scroller ? Math.round(scroller.scrollHeight - scroller.clientHeight - scroller.scrollTop) : -1;
      });
    await expect.poll(distance).toBeLessThan(4);
    await composer.fill("!ls -la src");
    await composer.press("Enter");
    const run = page.getByRole("region", { name: "Command ls -la src" });
    await run.waitFor({ timeout: 20_000 });
    await run.getByText("app.ts").first().waitFor();
    await expect.poll(distance, { timeout: 3_000 }).toBeLessThan(4);
    expect(await page.getByRole("button", { name: "Latest" }).count()).toBe(0);
    await page.close();
  });
});

