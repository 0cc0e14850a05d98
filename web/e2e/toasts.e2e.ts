// Toasts in a real browser with full motion: a swipe that moved little and slowly springs back, a
// fast one dismisses, and when a toast leaves, the one above it slides down into its place instead
// of jumping there.

import { randomUUID } from "node:crypto";
import type { Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { builtClient } from "./client";
import { launch, type Browser } from "./browser";
import { scriptedAgentEnv, startLocalServer, type LocalServer } from "./localServer";

const token = randomUUID();
let server: LocalServer;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  server = await startLocalServer(token, builtClient(), { env: scriptedAgentEnv(5) });
  browser = await launch();
  page = await browser.context.newPage();
  await page.emulateMedia({ colorScheme: "light", reducedMotion: "no-preference" });
  await page.goto(`${server.url}/?token=${token}`);
  await page.getByRole("heading", { name: "What can I help with?" }).waitFor();
});
afterAll(async () => {
  await browser?.close();
  server?.stop();
});

const toasts = () => page.getByRole("list", { name: "Notifications" }).getByRole("status");

/** Refreshes the threads, which says so in a toast; resolves when that many toasts are shown. */
async function raiseToast(count: number): Promise<void> {
  await page.getByRole("button", { name: "Refresh threads from Muse" }).click();
  await expect.poll(() => toasts().count()).toBe(count);
}

/** The toast's box once it stops moving. */
async function settled(toast: Locator) {
  let last = await toast.boundingBox();
  for (;;) {
    await page.waitForTimeout(120);
    const box = await toast.boundingBox();
    if (box !== null && last !== null && Math.abs(box.x - last.x) < 0.5 && Math.abs(box.y - last.y) < 0.5) return box;
    last = box;
  }
}

/** Drags from the toast's middle by `dx` in `steps` moves, `pauseMs` apart, and releases. */
async function swipe(toast: Locator, dx: number, steps: number, pauseMs: number): Promise<void> {
  const box = (await toast.boundingBox())!;
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(x + (dx * i) / steps, y);
    if (pauseMs > 0) await page.waitForTimeout(pauseMs);
  }
  await page.mouse.up();
}

describe("toasts", () => {
  it("a slow short swipe springs back, a fast one dismisses", async () => {
    await raiseToast(1);
    const toast = toasts().first();
    const rest = await settled(toast);
    await swipe(toast, 60, 6, 60);
    const back = await settled(toast);
    expect(Math.abs(back.x - rest.x)).toBeLessThan(1);
    await swipe(toast, 90, 3, 0);
    await expect.poll(() => toasts().count()).toBe(0);
  });

  it("the toast above a dismissed one slides down into its place", async () => {
    await raiseToast(1);
    await raiseToast(2);
    const [older, newer] = [toasts().first(), toasts().last()];
    const above = await settled(older);
    const below = await settled(newer);
    // In the first frame after the dismissal the older toast is still about where it was drawn;
    // then it reaches the place the stack gives it now, at the bottom.
    const firstFrame = await page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          const [first, second] = document.querySelectorAll('[aria-label="Notifications"] > li');
          second.querySelector<HTMLButtonElement>('button[aria-label="Dismiss"]')!.click();
          requestAnimationFrame(() => resolve(first.getBoundingClientRect().y));
        }),
    );
    expect(firstFrame).toBeLessThan(above.y + (below.y - above.y) / 4);
    const end = await settled(older);
    expect(Math.abs(end.y - below.y)).toBeLessThan(2);
  });
});
