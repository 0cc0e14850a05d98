// The composer in the built client against the real local server with scripted agents: a first
// message from a project's home starts the thread and the reply streams in, a draft survives a
// reload, "!" runs a command in the project, and "/" opens the command menu.

import { randomUUID } from "node:crypto";
import { mkdirSync, mkdtempSync, realpathSync, rmSync } from "node:fs";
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
  const dir = realpathSync(mkdtempSync(join(tmpdir(), prefix)));
  temp.push(dir);
  return dir;
};

let server: LocalServer;
let browser: Browser;
let project: string;

async function api(method: string, path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(`${server.url}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
  return response.json();
}

beforeAll(async () => {
  mkdirSync(outDir, { recursive: true });
  const dist = builtClient();
  project = tempDir("ostravine-project-");
  server = await startLocalServer(token, dist, { env: scriptedAgentEnv(15), dataDir: tempDir("ostravine-data-") });
  await api("POST", "/api/projects", { cwd: project, create: false });
  browser = await launch();
  await browser.context.addInitScript({ content: `window.__OSTRAVINE_TOKEN__ = ${JSON.stringify(token)};` });
}, 180_000);

afterAll(async () => {
  await browser?.close();
  server?.stop();
  for (const dir of temp) rmSync(dir, { recursive: true, force: true });
});

async function openHome(): Promise<Page> {
  const page = await browser.context.newPage();
  await page.emulateMedia({ colorScheme: "light", reducedMotion: "reduce" });
  await page.goto(`${server.url}/#/new/${encodeURIComponent(project)}`);
  await page.getByLabel("Message your agent").waitFor();
  return page;
}

describe("the composer against the local server", () => {
  it("a message typed on the project's home starts the thread, and the reply streams in", async () => {
    const page = await openHome();
    const field = page.getByLabel("Message your agent");
    await field.fill("Say hello");
    await page.screenshot({ path: join(outDir, "composer-home.png") });
    await field.press("Enter");
    await page.waitForFunction(() => location.hash.startsWith("#/t/"));
    await page.getByText("Hello from codex. You said: Say hello").waitFor({ timeout: 20_000 });
    expect(await page.getByLabel("Message your agent").inputValue()).toBe("");
    await page.screenshot({ path: join(outDir, "composer-thread-reply.png") });

    await page.getByLabel("Message your agent").fill("!echo ran in the project");
    await page.getByText("Varquel runs this in").waitFor();
    await page.screenshot({ path: join(outDir, "composer-shell-mode.png") });
    await page.getByLabel("Message your agent").press("Enter");
    await page.getByText("You ran").first().waitFor({ timeout: 20_000 });
    await page.getByText("ran in the project", { exact: false }).last().waitFor();
    await page.screenshot({ path: join(outDir, "composer-shell-run.png") });
    await page.close();
  });

  it("keeps a draft across a reload", async () => {
    const page = await openHome();
    await page.getByLabel("Message your agent").fill("a draft worth keeping");
    await page.reload();
    await page.getByLabel("Message your agent").waitFor();
    expect(await page.getByLabel("Message your agent").inputValue()).toBe("a draft worth keeping");
    await page.getByLabel("Message your agent").fill("");
    await page.close();
  });

  it('"/" opens the command menu, and an unknown command shows its message', async () => {
    const page = await openHome();
    const field = page.getByLabel("Message your agent");
    await field.fill("/");
    const menu = page.getByRole("listbox", { name: "Commands and skills" });
    await menu.waitFor();
    expect(await menu.getByRole("option").first().textContent()).toContain("/model");
    await page.screenshot({ path: join(outDir, "composer-slash-menu.png") });
    await field.fill("/frobnicate");
    await page.getByRole("option", { name: /No command named \/frobnicate/ }).waitFor();
    await page.screenshot({ path: join(outDir, "composer-slash-unknown.png") });
    await page.getByRole("button", { name: "Send message" }).click();
    await page.getByText("No command named /frobnicate").last().waitFor();
    await page.getByText("Pick one from the list, or send the text as a prompt from the menu.").waitFor();
    expect(await field.inputValue()).toBe("/frobnicate");
    await field.fill("");
    await page.close();
  });

  it("the toolbar's pickers open with the server's models and the effort slider", async () => {
    const page = await openHome();
    await page.getByRole("button", { name: /^Model: / }).click();
    const menu = page.getByRole("menu");
    await menu.getByRole("menuitemradio").first().waitFor();
    expect(await menu.getByRole("menuitemradio").count()).toBeGreaterThan(0);
    await page.screenshot({ path: join(outDir, "composer-model-menu.png") });
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: /^Reasoning effort: / }).click();
    const slider = page.getByRole("slider", { name: "Reasoning effort" });
    await slider.waitFor();
    await slider.press("End");
    await page.getByRole("button", { name: "Reasoning effort: Max" }).waitFor();
    await page.screenshot({ path: join(outDir, "composer-effort-max.png") });
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Codex permissions" }).click();
    await page.getByRole("menuitemradio", { name: /Ask before commands/ }).click();
    await page.getByRole("button", { name: "Codex permissions" }).filter({ hasText: "Ask before commands" }).waitFor();
    await page.close();
  });
});
