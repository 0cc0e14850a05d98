// The transcript item cards in Debian's chromium: markup in agent text stays text and runs
// nothing, diff rows and counts are drawn in their colours, and both themes are saved as
// screenshots.

import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launch, type Browser } from "./browser";
import { startPageServer, type PageServer } from "./pageServer";

const outDir = process.env.E2E_SCREENSHOTS ?? join(tmpdir(), "ostravine-screens");

let server: PageServer;
let browser: Browser;
let base: string;

beforeAll(async () => {
  mkdirSync(outDir, { recursive: true });
  server = await startPageServer();
  base = server.url("e2e/cards/index.html");
  browser = await launch({ width: 900, height: 820 });
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe("item cards", () => {
  it.each(["light", "dark"])("%s", async (theme) => {
    const page = await browser.context.newPage();
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.goto(`${base}?theme=${theme}`);
    await page.getByText("Files changed").waitFor();
    await page.evaluate(() => document.fonts.ready);

    // Markup fed through a code block, inline code and raw text creates no element and runs nothing.
    expect(await page.evaluate(() => (window as unknown as { __attacked?: boolean }).__attacked ?? false)).toBe(false);
    expect(await page.locator("main img").count()).toBe(0);
    expect(await page.locator("main code", { hasText: "onerror" }).count()).toBe(2);

    // The edit's diff opens with its rows on the diff backgrounds.
    await page.getByRole("button", { name: /Edited/ }).click();
    const added = page.locator("[data-kind=add]").first();
    const context = page.locator("[data-kind=ctx]").first();
    await added.waitFor();
    const background = (locator: typeof added) => locator.evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(await background(added)).not.toBe(await background(context));
    expect(await page.getByRole("button", { name: /Edited/ }).textContent()).toContain("+3 -2");

    await page.screenshot({ path: join(outDir, `cards-${theme}.png`), fullPage: true });
    expect(errors).toEqual([]);
    await page.close();
  });
});
