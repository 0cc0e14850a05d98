// The boot screens and the workspace layout in Debian's chromium, through the real app root over a
// fake controller; each is saved as a 1280 × 820 screenshot. Also the stylesheet's reduced-motion
// and code-theme rules, which only a real browser evaluates.

import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launch } from "./browser";
import type { Browser } from "./browser";
import { startPageServer, type PageServer } from "./pageServer";

const outDir = process.env.E2E_SCREENSHOTS ?? join(tmpdir(), "ostravine-screens");

let server: PageServer;
let browser: Browser;
let base: string;

beforeAll(async () => {
  mkdirSync(outDir, { recursive: true });
  server = await startPageServer();
  base = server.url("e2e/harness/index.html");
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function open(query: string, media: Parameters<Page["emulateMedia"]>[0] = {}): Promise<Page> {
  const page = await browser.context.newPage();
  await page.emulateMedia({ colorScheme: "light", reducedMotion: "no-preference", ...media });
  await page.goto(`${base}?${query}`);
  await page.waitForSelector("#root > *");
  await page.evaluate(() => document.fonts.ready);
  return page;
}

const bodyColours = (page: Page) =>
  page.evaluate(() => {
    const style = getComputedStyle(document.body);
    return { background: style.backgroundColor, colour: style.color, family: style.fontFamily };
  });

describe("screens", () => {
  it.each(["light", "dark"])("boot splash, %s", async (theme) => {
    const page = await open(`screen=splash&theme=${theme}`);
    await page.getByText("Starting Ostravine").waitFor();
    expect(await page.locator(".spin-ring").count()).toBe(1);
    await page.screenshot({ path: join(outDir, `splash-${theme}.png`) });
    await page.close();
  });

  it.each(["light", "dark"])("boot error, %s", async (theme) => {
    const page = await open(`screen=error&theme=${theme}`);
    await page.getByText("Varquel could not reach its server").waitFor();
    expect(await page.getByText("connect ECONNREFUSED 127.0.0.1:3137").isVisible()).toBe(true);
    expect(await page.getByRole("button", { name: "Try again" }).isVisible()).toBe(true);
    await page.screenshot({ path: join(outDir, `boot-error-${theme}.png`) });
    await page.close();
  });

  it("set-up checklist", async () => {
    const page = await open("screen=setup&theme=light");
    await page.getByText("Set up Muse").waitFor();
    await page.screenshot({ path: join(outDir, "setup-light.png") });
    await page.close();
  });

  it("workspace layout in light and dark", async () => {
    const seen: Record<string, Awaited<ReturnType<typeof bodyColours>>> = {};
    for (const theme of ["light", "dark"] as const) {
      const page = await open(`screen=workspace&theme=${theme}`);
      await page.getByText("What can I help with?").waitFor();
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
      seen[theme] = await bodyColours(page);
      const sidebar = await page.locator("aside").boundingBox();
      expect(sidebar).toMatchObject({ x: 0, width: 284, height: 820 });
      await page.screenshot({ path: join(outDir, `workspace-${theme}.png`) });
      await page.close();
    }
    expect(seen.light.family).toContain("Inter Variable");
    expect(seen.light.background).not.toBe(seen.dark.background);
    expect(seen.dark.background).toBe("rgb(32, 32, 32)"); // #202020
  });

  it("keyboard zoom and the sidebar in a narrow window", async () => {
    const page = await open("screen=workspace&theme=light");
    await page.keyboard.press("Control+Equal");
    expect(await page.evaluate(() => document.documentElement.style.zoom)).toBe("1.1");
    await page.keyboard.press("Control+0");
    expect(await page.evaluate(() => document.documentElement.style.zoom)).toBe("");

    await page.setViewportSize({ width: 700, height: 820 });
    const column = page.getByTestId("sidebar-column");
    await page.waitForFunction(() => document.querySelector("[data-testid=sidebar-column]")?.hasAttribute("data-collapsed"));
    await page.keyboard.press("Control+b");
    await page.getByRole("button", { name: "Close sidebar" }).waitFor();
    expect(await column.evaluate((el) => [getComputedStyle(el).position, getComputedStyle(el).zIndex])).toEqual(["fixed", "40"]);
    await page.screenshot({ path: join(outDir, "workspace-narrow-light.png") });
    await page.mouse.click(650, 400); // on the dimmed backdrop, beside the sidebar
    await page.waitForFunction(() => document.querySelector("[data-testid=sidebar-column]")?.hasAttribute("data-collapsed"));
    await page.close();
  });

  it("a view that throws leaves an error panel in its place, reported to the console, and the rest of the window working", async () => {
    const page = await browser.context.newPage();
    const reported: string[] = [];
    page.on("console", (message) => {
      if (message.type() === "error") reported.push(message.text());
    });
    await page.emulateMedia({ colorScheme: "light", reducedMotion: "reduce" });
    await page.goto(`${base}?screen=workspace&theme=light&fault=main`);
    const panel = page.getByRole("alert").filter({ hasText: "This page could not be shown" });
    await panel.waitFor();
    expect(await panel.textContent()).toContain("The fixture view broke on purpose.");
    expect(reported.some((text) => text.includes("This page failed to render"))).toBe(true);
    // The sidebar stays, and the keys still work.
    expect(await page.locator("aside").getByText("Tighten the boot gate").isVisible()).toBe(true);
    await page.keyboard.press("Control+b");
    await page.waitForFunction(() => document.querySelector("[data-testid=sidebar-column]")?.hasAttribute("data-collapsed"));
    // Try again renders the view afresh (which throws again here).
    await panel.getByRole("button", { name: "Try again" }).click();
    await panel.waitFor();
    await page.screenshot({ path: join(outDir, "workspace-view-error-light.png") });
    await page.close();
  });

  it('"system" follows the browser\'s colour scheme', async () => {
    const page = await open("screen=workspace&theme=system", { colorScheme: "dark" });
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    await page.emulateMedia({ colorScheme: "light" });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
    await page.close();
  });
});

/** Computed styles of probe elements with the stylesheet's named classes. */
async function probeStyles(page: Page) {
  return page.evaluate(() => {
    const make = (html: string) => {
      const holder = document.createElement("div");
      holder.innerHTML = html;
      document.body.append(holder);
      return holder.firstElementChild as HTMLElement;
    };
    const spin = make('<span class="spin-ring"></span>');
    const pop = make('<div class="pop" data-state="open"></div>');
    const modal = make('<div class="modal-pop"></div>');
    const sheet = make('<div class="sheet-in"></div>');
    const pulse = make('<div class="attention-pulse"></div>');
    const pixel = make('<span class="pixel-loader"><span></span></span>').firstElementChild as HTMLElement;
    const shimmer = make('<span class="shimmer">Working</span>');
    const effort = make('<span class="effort-slider"></span>');
    const button = make('<button class="transition-colors">b</button>');
    const muted = make('<span class="text-muted">m</span>');
    const style = (element: Element) => getComputedStyle(element);
    return {
      spin: style(spin).animationName,
      pop: style(pop).animationName,
      modal: style(modal).animationName,
      sheet: style(sheet).animationName,
      pulse: style(pulse).animationName,
      pixel: [style(pixel).animationName, style(pixel).opacity],
      shimmer: [style(shimmer).backgroundImage, style(shimmer).color === style(muted).color],
      effort: style(effort).transitionProperty,
      buttonDuration: style(button).transitionDuration,
      scroll: style(document.documentElement).scrollBehavior,
    };
  });
}

describe("stylesheet in the browser", () => {
  it("runs the named animations normally", async () => {
    const page = await open("screen=splash");
    const seen = await probeStyles(page);
    expect(seen).toMatchObject({
      spin: "varquel-spin",
      pop: "varquel-pop-in",
      modal: "varquel-modal-in",
      sheet: "varquel-sheet-in",
      pulse: "varquel-pulse",
      buttonDuration: "0.15s",
    });
    expect(seen.pixel[0]).toBe("varquel-pixel");
    expect(seen.shimmer[0]).toContain("linear-gradient");
    await page.close();
  });

  it("with reduced motion stops the looping ones and keeps pop, modal and overlay", async () => {
    const page = await open("screen=splash", { reducedMotion: "reduce" });
    const seen = await probeStyles(page);
    expect(seen).toMatchObject({
      spin: "none",
      sheet: "none",
      pulse: "none",
      pop: "varquel-pop-in",
      modal: "varquel-modal-in",
      effort: "none",
      buttonDuration: "1e-05s",
      scroll: "auto",
    });
    expect(seen.pixel).toEqual(["none", "0.45"]);
    expect(seen.shimmer).toEqual(["none", true]);
    await page.close();
  });

  it("code themes replace the syntax colours per mode", async () => {
    const page = await open("screen=splash&theme=light");
    const keyword = (theme: string, code: string | null) =>
      page.evaluate(
        ([t, c]) => {
          const root = document.documentElement;
          root.dataset.theme = t!;
          if (c) root.dataset.codeTheme = c;
          else delete root.dataset.codeTheme;
          return getComputedStyle(root).getPropertyValue("--sh-keyword").trim();
        },
        [theme, code],
      );
    expect(await keyword("light", "github")).toBe("#cf222e");
    expect(await keyword("dark", "github")).toBe("#ff7b72");
    expect(await keyword("dark", "varquel")).toBe("oklch(76% 0.13 20)");
    expect(await keyword("light", "varquel")).toBe("oklch(50% 0.17 20)");
    await page.close();
  });
});
