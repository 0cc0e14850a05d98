// Finding one's way, against the real local server with scripted agents: the chat home of a fresh
// data directory and its welcome screen, adding projects by typing and by browsing, a thread
// started from a project's home, the sidebar's thread and project actions, the palette, and a crafted address.

import { randomUUID } from "node:crypto";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { builtClient } from "./client";
import { launch } from "./browser";
import type { Browser } from "./browser";
import { scriptedAgentEnv, startLocalServer } from "./localServer";
import type { LocalServer } from "./localServer";

const outDir = process.env.E2E_SCREENSHOTS ?? join(tmpdir(), "ostravine-screens");
const token = randomUUID();
let dist: string;
let work: string;
let server: LocalServer;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  mkdirSync(outDir, { recursive: true });
  work = mkdtempSync(join(tmpdir(), "ostravine-nav-"));
  for (const name of ["alpha", "beta", "gamma", ".hidden"]) mkdirSync(join(work, name));
  dist = builtClient();
  server = await startLocalServer(token, dist, { env: scriptedAgentEnv(5) });
  browser = await launch();
  page = await browser.context.newPage();
  await page.emulateMedia({ colorScheme: "light", reducedMotion: "reduce" });
  await page.goto(`${server.url}/?token=${token}`);
});
afterAll(async () => {
  await browser?.close();
  server?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

/** A GET of the local server's API with the page's token. */
function api<T>(path: string): Promise<T> {
  return page.evaluate(
    async ([p, t]) => (await fetch(p, { headers: { authorization: `Bearer ${t}` } })).json(),
    [path, token] as const,
  ) as Promise<T>;
}

const shot = (name: string) => page.screenshot({ path: join(outDir, `navigation-${name}.png`) });
const sidebar = () => page.getByRole("complementary", { name: "Sidebar" });
const projectSections = () =>
  sidebar().locator("section[data-project-cwd]").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));

describe("navigation and onboarding", () => {
  it("a fresh data directory opens on the chat home; a new project thread welcomes, and a typed path adds the first project", async () => {
    await page.getByRole("heading", { name: "What can I help with?" }).waitFor();
    await page.getByRole("button", { name: "Want to work on code? Start a project thread" }).click();
    await page.getByRole("heading", { name: "Welcome to Ostravine" }).waitFor();
    await expect(sidebar().getByText("No projects yet").isVisible()).resolves.toBe(true);
    await shot("welcome");
    const box = page.getByRole("textbox", { name: "Project folder path" });
    const add = page.getByRole("button", { name: "Add project", exact: true }).last();
    await box.fill("   ");
    await expect(add.isDisabled()).resolves.toBe(true);
    await box.fill(join(work, "alpha"));
    await add.click();
    await page.getByRole("heading", { name: /Start a thread in/ }).waitFor();
    expect(await page.evaluate(() => decodeURIComponent(location.hash))).toBe(`#/new/${join(work, "alpha")}`);
    expect(await projectSections()).toEqual(["alpha"]);
  });

  it("adds a second project by browsing: the folder list completes names and skips hidden ones", async () => {
    await sidebar().getByRole("button", { name: "Add project" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("combobox", { name: "Folder path or Git URL" }).pressSequentially(`${work}/`);
    const box = dialog.getByRole("combobox", { name: "Folder path" });
    await box.waitFor();
    const folders = dialog.getByRole("listbox", { name: "Folders" });
    await folders.getByRole("option", { name: "beta" }).waitFor();
    expect(await folders.getByRole("option").allTextContents()).toEqual(["..", "alpha", "beta", "gamma"]);
    await box.press("b");
    expect(await folders.getByRole("option").allTextContents()).toEqual(["beta"]);
    await shot("add-project-browse");
    await box.press("Tab");
    expect(await box.inputValue()).toBe(`${work}/beta/`);
    await dialog.getByRole("button", { name: /^Add/ }).waitFor();
    await box.press("Enter");
    await dialog.waitFor({ state: "detached" });
    await page.getByRole("heading", { name: /Start a thread in\s*beta/ }).waitFor();
    expect(await projectSections()).toEqual(["alpha", "beta"]);
  });

  it("starts a thread from the project's home; the row shows it and renames in place", async () => {
    const composer = page.getByRole("textbox", { name: "Message your agent" });
    await composer.fill("hello from the home screen");
    await composer.press("Enter");
    const beta = sidebar().getByRole("region", { name: "beta" });
    const row = beta.getByRole("listitem").first();
    await row.waitFor();
    expect(await page.evaluate(() => location.hash)).toMatch(/^#\/t\//);
    await row.getByRole("button").first().dblclick();
    const title = row.getByRole("textbox", { name: "Thread title" });
    await title.fill("  Renamed thread  ");
    await title.press("Enter");
    await row.getByRole("button", { name: /^Renamed thread/ }).waitFor();
    await shot("sidebar-thread");
  });

  it("archives a thread from its menu, leaving for the project's new-thread page", async () => {
    const beta = sidebar().getByRole("region", { name: "beta" });
    await beta.getByRole("listitem").first().hover();
    await beta.getByRole("button", { name: "Thread actions" }).click();
    await page.getByRole("menuitem", { name: "Archive thread" }).click();
    await beta.getByRole("button", { name: "Start the first thread" }).waitFor();
    expect(await page.evaluate(() => decodeURIComponent(location.hash))).toBe(`#/new/${join(work, "beta")}`);
    const toast = page.locator("[role=status], [role=alert]", { hasText: "Thread archived" });
    await toast.waitFor();
    await shot("archived-toast");
    await toast.getByRole("button", { name: "Undo" }).click();
    await beta.getByRole("button", { name: /^Renamed thread/ }).waitFor();
    const { sessions } = await api<{ sessions: Array<{ title: string }> }>("/api/sessions");
    expect(sessions.map((s) => s.title)).toEqual(["Renamed thread"]);
    // Archived again, for the rest of the tour.
    await beta.getByRole("listitem").first().hover();
    await beta.getByRole("button", { name: "Thread actions" }).click();
    await page.getByRole("menuitem", { name: "Archive thread" }).click();
    await beta.getByRole("button", { name: "Start the first thread" }).waitFor();
  });

  it("pins a project to the top, reorders by dragging, and removes one", async () => {
    const beta = sidebar().getByRole("region", { name: "beta" });
    await beta.locator("[data-no-drag]").hover();
    await beta.getByRole("button", { name: "beta actions" }).click();
    await page.getByRole("menuitem", { name: "Pin to top" }).click();
    await beta.getByRole("img", { name: "Pinned" }).waitFor();
    expect(await projectSections()).toEqual(["beta", "alpha"]);

    // Unpinned again, then alpha dragged onto beta goes before it.
    await beta.locator("[data-no-drag]").hover();
    await beta.getByRole("button", { name: "beta actions" }).click();
    await page.getByRole("menuitem", { name: "Unpin" }).click();
    await beta.getByRole("img", { name: "Pinned" }).waitFor({ state: "detached" });
    await expect.poll(async () => (await projectSections()).length).toBe(2);
    const [first, second] = (await projectSections()) as string[];
    const from = await sidebar().getByRole("region", { name: second, exact: true }).locator("[data-no-drag]").boundingBox();
    const to = await sidebar().getByRole("region", { name: first, exact: true }).locator("[data-no-drag]").boundingBox();
    await page.mouse.move(from!.x + 40, from!.y + from!.height / 2);
    await page.mouse.down();
    await page.mouse.move(from!.x + 40, from!.y - 3, { steps: 4 });
    await page.mouse.move(to!.x + 40, to!.y + to!.height / 2, { steps: 6 });
    await page.mouse.up();
    await expect.poll(projectSections).toEqual([second, first]);
    expect(await api<{ projects: Array<{ displayName: string }> }>("/api/projects").then((r) => r.projects.map((p) => p.displayName))).toEqual([
      second,
      first,
    ]);

    const alpha = sidebar().getByRole("region", { name: "alpha" });
    await alpha.locator("[data-no-drag]").hover();
    await alpha.getByRole("button", { name: "alpha actions" }).click();
    await page.getByRole("menuitem", { name: "Remove from sidebar" }).click();
    await expect.poll(projectSections).toEqual(["beta"]);
    await page.locator("[role=status], [role=alert]", { hasText: "Removed alpha from the sidebar" }).getByRole("button", { name: "Undo" }).click();
    await page.getByRole("heading", { name: /Start a thread in\s*alpha/ }).waitFor();
    await expect.poll(async () => (await projectSections()).sort()).toEqual(["alpha", "beta"]);
    await alpha.locator("[data-no-drag]").hover();
    await alpha.getByRole("button", { name: "alpha actions" }).click();
    await page.getByRole("menuitem", { name: "Remove from sidebar" }).click();
    await expect.poll(projectSections).toEqual(["beta"]);
  });

  it("the palette finds actions by keyword and runs them, and opens the add-project dialog", async () => {
    await page.keyboard.press("Control+k");
    const palette = page.getByRole("dialog");
    const search = palette.getByPlaceholder("Search threads, projects and actions");
    await search.fill("appearance");
    const options = palette.getByRole("option");
    expect(await options.allTextContents()).toEqual([
      "Use system theme",
      "Use light theme",
      "Use dark theme",
      "Zoom inCtrl+",
      "Zoom outCtrl-",
      "Reset zoomCtrl0",
    ]);
    await search.fill("theme dark");
    await shot("palette");
    await search.press("Enter");
    await palette.waitFor({ state: "detached" });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");

    await page.keyboard.press("Control+k");
    await palette.getByPlaceholder("Search threads, projects and actions").fill("New thread in beta");
    await page.keyboard.press("Enter");
    await palette.waitFor({ state: "detached" });
    expect(await page.evaluate(() => decodeURIComponent(location.hash))).toBe(`#/new/${join(work, "beta")}`);

    await page.keyboard.press("Control+k");
    await palette.getByPlaceholder("Search threads, projects and actions").fill("Add project");
    await page.keyboard.press("Enter");
    await page.getByRole("combobox", { name: "Folder path or Git URL" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
  });

  it("a crafted new-thread address names a folder that is not a project and starts nothing there", async () => {
    await page.evaluate(() => (location.hash = "#/new/%2Fetc"));
    await page.getByText("That folder is not a project").waitFor();
    await expect(page.getByRole("textbox", { name: "Message your agent" }).count()).resolves.toBe(0);
    await shot("not-a-project");
    const { sessions } = await api<{ sessions: Array<{ cwd: string | null }> }>("/api/sessions");
    expect(sessions.map((s) => s.cwd)).not.toContain("/etc");
  });
});
