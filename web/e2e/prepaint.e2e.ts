// The page shell's inline script: the stored theme (and, in a browser, the zoom) is on the document
// before the module script runs. The real index.html is served; the module script is replaced by a
// probe that records what it finds when it starts.

import { readFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launch } from "./browser";
import type { Browser } from "./browser";

const origin = "http://ostravine.test";
const shell = readFileSync(new URL("../index.html", import.meta.url), "utf8");
const probe = `window.__atModuleStart = {
  theme: document.documentElement.getAttribute("data-theme"),
  zoom: document.documentElement.style.zoom,
  codeTheme: document.documentElement.getAttribute("data-code-theme"),
};`;

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

interface Case {
  name: string;
  stored: string | null;
  scheme: "light" | "dark";
  desktop?: boolean;
  theme: string;
  zoom: string;
}

const cases: Case[] = [
  { name: "stored dark on a light system", stored: JSON.stringify({ theme: "dark" }), scheme: "light", theme: "dark", zoom: "" },
  { name: "stored light on a dark system", stored: JSON.stringify({ theme: "light" }), scheme: "dark", theme: "light", zoom: "" },
  { name: '"system" follows a dark system', stored: JSON.stringify({ theme: "system" }), scheme: "dark", theme: "dark", zoom: "" },
  { name: "no stored preferences on a dark system", stored: null, scheme: "dark", theme: "dark", zoom: "" },
  { name: "malformed JSON keeps the system's choice", stored: "{not json", scheme: "light", theme: "light", zoom: "" },
  { name: "stored zoom 1.25 in a browser", stored: JSON.stringify({ theme: "light", zoom: 1.25 }), scheme: "light", theme: "light", zoom: "1.25" },
  { name: "a zoom that is text is ignored", stored: JSON.stringify({ zoom: "1.5" }), scheme: "light", theme: "light", zoom: "" },
  {
    name: "stored zoom inside the desktop shell is left to the webview",
    stored: JSON.stringify({ theme: "dark", zoom: 1.25 }),
    scheme: "light",
    desktop: true,
    theme: "dark",
    zoom: "",
  },
];

describe("pre-paint script", () => {
  it.each(cases)("$name", async ({ stored, scheme, desktop, theme, zoom }) => {
    const page = await browser.context.newPage();
    try {
      await page.emulateMedia({ colorScheme: scheme });
      await page.route(`${origin}/**`, (route) => {
        const path = new URL(route.request().url()).pathname;
        if (path === "/") return route.fulfill({ contentType: "text/html", body: shell });
        if (path === "/src/app/main.tsx") return route.fulfill({ contentType: "text/javascript", body: probe });
        return route.fulfill({ status: 404, body: "" });
      });
      await page.addInitScript(
        ([value, inShell]) => {
          if (value === null) localStorage.removeItem("varquel.prefs.v1");
          else localStorage.setItem("varquel.prefs.v1", value);
          if (inShell) (window as unknown as Record<string, unknown>).__DESKTOP_HOST__ = {};
        },
        [stored, desktop ?? false] as const,
      );
      await page.goto(`${origin}/`);
      await page.waitForFunction(() => "__atModuleStart" in window);
      const seen = await page.evaluate(() => (window as unknown as { __atModuleStart: Record<string, unknown> }).__atModuleStart);
      expect(seen).toEqual({ theme, zoom, codeTheme: null });
    } finally {
      await page.close();
    }
  });
});
