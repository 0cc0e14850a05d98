// The real client build, served by the real local server, in Debian's chromium: the page shell,
// the boot gate's screens as boot runs, a failed boot and its retry, and the appliers on the page.

import { randomUUID } from "node:crypto";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { builtClient } from "./client";
import { launch } from "./browser";
import type { Browser } from "./browser";
import { startLocalServer } from "./localServer";
import type { LocalServer } from "./localServer";

const outDir = process.env.E2E_SCREENSHOTS ?? join(tmpdir(), "ostravine-screens");
const token = randomUUID();
let dist: string;
let server: LocalServer;
let browser: Browser;

beforeAll(async () => {
  mkdirSync(outDir, { recursive: true });
  dist = builtClient();
  server = await startLocalServer(token, dist);
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
  server?.stop();
});

async function openApp(setup: (page: Page) => Promise<void> = async () => {}): Promise<Page> {
  const page = await browser.context.newPage();
  await page.emulateMedia({ colorScheme: "light", reducedMotion: "no-preference" });
  await setup(page);
  await page.goto(`${server.url}/?token=${token}`);
  return page;
}

describe("the client served by the local server", () => {
  it("boots past the splash into the workspace, with the stored theme and zoom applied", async () => {
    const page = await openApp(async (p) => {
      await p.addInitScript(() => localStorage.setItem("varquel.prefs.v1", JSON.stringify({ theme: "dark", zoom: 1.1 })));
    });
    await page.locator("main").waitFor();
    const seen = await page.evaluate(() => ({
      theme: document.documentElement.dataset.theme,
      codeTheme: document.documentElement.dataset.codeTheme,
      zoom: document.documentElement.style.zoom,
      search: location.search,
    }));
    expect(seen).toEqual({ theme: "dark", codeTheme: "varquel", zoom: "1.1", search: "" });
    await page.keyboard.press("Control+Minus");
    await page.waitForFunction(() => document.documentElement.style.zoom === "");
    await page.screenshot({ path: join(outDir, "app-workspace-dark.png") });
    await page.close();
  });

  it("shows the boot error when the server does not answer, and Try again boots", async () => {
    const page = await openApp(async (p) => {
      await p.route("**/api/env*", (route) => route.abort("connectionrefused"));
    });
    await page.getByText("Varquel could not reach its server").waitFor();
    const message = await page.locator("h1 + p").textContent();
    expect(message).toMatch(/\S/);
    await page.screenshot({ path: join(outDir, "app-boot-error.png") });
    await page.unroute("**/api/env*");
    await page.getByRole("button", { name: "Try again" }).click();
    await page.locator("main").waitFor();
    await page.close();
  });
});
