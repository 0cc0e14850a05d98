// Settings and usage against the real local server with scripted agents and an in-test credential
// broker: every settings section, a preference stored on the server, an OpenRouter key saved and
// forgotten without leaking into any reply or the page, the usage page over its four ranges on
// a fixture of model calls, and the composer's meters after a turn that reports token usage.

import { randomUUID } from "node:crypto";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createServer, type Server } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { DatabaseSync } from "node:sqlite";
import type { Page, Response } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { builtClient } from "./client";
import { launch } from "./browser";
import type { Browser } from "./browser";
import { scriptedAgentEnv, startLocalServer } from "./localServer";
import type { LocalServer } from "./localServer";

const outDir = process.env.E2E_SCREENSHOTS ?? join(tmpdir(), "ostravine-screens");
const token = randomUUID();
const brokerToken = randomUUID();
let dist: string;
let work: string;
let dataDir: string;
let server: LocalServer;
let browser: Browser;
let page: Page;

/** A credential broker speaking the shell's protocol, keeping keys in memory. */
const keys = new Map<string, string>();
let broker: Server;
function startBroker(): Promise<string> {
  broker = createServer((sock) => {
    let text = "";
    sock.setEncoding("utf8");
    sock.on("data", (d: string) => (text += d));
    sock.on("end", () => {
      let req: { token?: string; account?: string; action?: string; key?: string };
      try {
        req = JSON.parse(text);
      } catch {
        return sock.destroy();
      }
      if (req.token !== brokerToken || !req.account) return sock.destroy();
      if (req.action === "save" && req.key) keys.set(req.account, req.key);
      if (req.action === "forget") keys.delete(req.account);
      const key = req.action === "read" ? (keys.get(req.account) ?? null) : null;
      sock.end(JSON.stringify({ key, ok: true }));
    });
  });
  return new Promise((resolve) => broker.listen(0, "127.0.0.1", () => resolve(`127.0.0.1:${(broker.address() as { port: number }).port}`)));
}

/** Every reply body the page received, to look for a secret in. */
const replies: string[] = [];
const collect = async (response: Response) => {
  try {
    replies.push(await response.text());
  } catch {
    // a stream or an aborted reply
  }
};

beforeAll(async () => {
  mkdirSync(outDir, { recursive: true });
  work = mkdtempSync(join(tmpdir(), "ostravine-settings-"));
  mkdirSync(join(work, "shop"));
  dataDir = mkdtempSync(join(tmpdir(), "ostravine-data-"));
  dist = builtClient();
  const brokerAddr = await startBroker();
  server = await startLocalServer(token, dist, {
    dataDir,
    env: { ...scriptedAgentEnv(5), OSTRAVINE_CREDENTIAL_BROKER: brokerAddr, OSTRAVINE_CREDENTIAL_TOKEN: brokerToken },
  });
  browser = await launch();
  page = await browser.context.newPage();
  page.on("response", (r) => void collect(r));
  await page.emulateMedia({ colorScheme: "light", reducedMotion: "reduce" });
  await page.goto(`${server.url}/?token=${token}#/settings`);
  await page.getByRole("heading", { name: "Settings" }).waitFor();
});
afterAll(async () => {
  await browser?.close();
  server?.stop();
  broker?.close();
  for (const dir of [work, dataDir]) if (dir) rmSync(dir, { recursive: true, force: true });
});

function api<T>(method: string, path: string, body?: unknown): Promise<T> {
  return page.evaluate(
    async ([m, p, t, b]) => {
      const r = await fetch(p, {
        method: m,
        headers: { authorization: `Bearer ${t}`, ...(b === undefined ? {} : { "content-type": "application/json" }) },
        body: b === undefined ? undefined : JSON.stringify(b),
      });
      return r.json();
    },
    [method, path, token, body] as const,
  ) as Promise<T>;
}

/** A new Codex thread in the "shop" project (added when it is not yet). */
async function codexThread(): Promise<{ sessionId: string }> {
  const project = join(work, "shop");
  await api("POST", "/api/projects", { cwd: project, create: false });
  const { session } = await api<{ session: { sessionId: string } }>("POST", "/api/sessions", {
    cwd: project,
    mode: "project",
    provider: "codex",
    approvalMode: "onRequest",
  });
  return session;
}

const shot = (name: string) => page.screenshot({ path: join(outDir, `settings-${name}.png`), fullPage: true });
const tab = (name: string) => page.getByRole("navigation", { name: "Settings sections" }).getByRole("button", { name });

describe("settings page", () => {
  it("shows every section, and a changed preference is stored on the server", async () => {
    await page.getByRole("heading", { name: "Providers" }).waitFor();
    await page.getByRole("heading", { name: "OpenRouter" }).waitFor();
    await shot("connections");
    const sections: Record<string, string[]> = {
      Defaults: ["New threads", "Provider defaults", "Thread list", "Muse thread titles"],
      Appearance: ["Appearance"],
      Notifications: ["Notifications"],
      Advanced: ["Approvals", "Environment"],
    };
    for (const [name, regions] of Object.entries(sections)) {
      await tab(name).click();
      for (const region of regions) await page.getByRole("region", { name: region, exact: true }).waitFor();
      await shot(name.toLowerCase());
    }
    await tab("Appearance").click();
    await page.getByRole("group", { name: "Theme" }).getByRole("button", { name: "Dark" }).click();
    await page.getByRole("group", { name: "Code theme" }).getByRole("button", { name: "GitHub" }).click();
    await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe("dark");
    await expect
      .poll(async () => {
        const { preferences } = await api<{ preferences: Record<string, unknown> | null }>("GET", "/api/preferences");
        return [preferences?.theme, preferences?.codeTheme];
      })
      .toEqual(["dark", "github"]);
    await shot("appearance-dark");
    await page.getByRole("group", { name: "Theme" }).getByRole("button", { name: "Light" }).click();

    await tab("Defaults").click();
    await page.getByRole("combobox", { name: "Provider defaults" }).selectOption("codex");
    await page.getByRole("group", { name: "Permissions" }).getByRole("button", { name: "Ask before commands" }).click();
    await expect
      .poll(async () => (await api<{ preferences: { providerModes?: Record<string, string> } }>("GET", "/api/preferences")).preferences.providerModes)
      .toMatchObject({ codex: "promptUnmatched" });
  });

  it("saves an OpenRouter key securely and forgets it; the key is in no reply and nowhere in the page", async () => {
    const key = `sk-or-v1-${randomUUID().replace(/-/g, "")}`;
    await tab("Connections").click();
    const block = page.locator('[data-provider="openrouter"]');
    await block.getByLabel("API key").fill(key);
    await block.getByRole("checkbox").check();
    await block.getByRole("button", { name: "Save securely" }).click();
    await page.getByText("API key saved in the system credential store for future launches.").waitFor();
    await block.getByText("Active key: system credential store.").waitFor();
    expect(keys.get("openrouter")).toBe(key);
    expect(await block.getByLabel("API key").inputValue()).toBe("");
    await shot("openrouter-saved");

    await block.getByRole("button", { name: "Forget saved key" }).click();
    await page.getByRole("dialog", { name: "Forget saved OpenRouter key?" }).getByRole("button", { name: "Forget saved key" }).click();
    await page.getByText("Saved key removed from the system credential store.").waitFor();
    expect(keys.has("openrouter")).toBe(false);
    await block.getByText(/Active key/).waitFor({ state: "detached" });

    const inPage = await page.evaluate(
      (k) => {
        const fields = [...document.querySelectorAll("input")].map((i) => i.value).join("\n");
        const stored = Object.keys(localStorage).map((name) => localStorage.getItem(name)).join("\n");
        return [document.documentElement.outerHTML, fields, stored, document.cookie].some((text) => text.includes(k));
      },
      key,
    );
    expect(inPage).toBe(false);
    expect(replies.length).toBeGreaterThan(5);
    expect(replies.filter((text) => text.includes(key))).toEqual([]);
  });
});

describe("usage page", () => {
  const DAY = 86_400_000;

  it("reads tokens and cost over 1 to 90 days from a fixture of model calls", async () => {
    const session = await codexThread();
    await api("PATCH", `/api/sessions/${encodeURIComponent(session.sessionId)}`, { title: "Checkout flow" });
    // calls today, 3, 20 and 60 days ago, priced by the built-in table; one model without a price
    const db = new DatabaseSync(join(dataDir, "ostravine.db"));
    db.exec("PRAGMA busy_timeout = 5000");
    const insert = db.prepare("INSERT INTO events (session_id, seq, method, params, at) VALUES (?, ?, 'session/tokenUsage', ?, ?)");
    const now = Date.now();
    const fixture: Array<[number, string, number]> = [
      [0, "muse-spark-1.2", 400_000],
      [0, "mystery-model", 1000],
      [3, "muse-spark-1.2", 200_000],
      [20, "muse-spark-1.2-contributor", 1_000_000],
      [60, "muse-spark-1.2", 2_000_000],
    ];
    fixture.forEach(([daysAgo, modelId, prompt], i) => {
      const params = { turnId: `fx${i}`, modelId, promptTokens: prompt, usage: { inputTokens: prompt, outputTokens: prompt / 10, cachedTokens: prompt / 4 }, durationMs: 1500 };
      insert.run(session.sessionId, 100_000 + i, JSON.stringify(params), now - daysAgo * DAY);
    });
    db.close();

    await page.goto(`${server.url}/?token=${token}#/usage`);
    await page.getByRole("heading", { name: "Usage", exact: true }).waitFor();
    const cost = page.getByText("Cost at API rates").locator("..");
    const expectations: Array<[string, string, number]> = [
      ["24h", "1 call has no published price", 1],
      ["7d", "1 call has no published price", 7],
      ["30d", "1 call has no published price", 30],
      ["90d", "1 call has no published price", 90],
    ];
    const totals: string[] = [];
    for (const [label, detail, columns] of expectations) {
      await page.getByRole("group", { name: "Range" }).getByRole("button", { name: label }).click();
      await cost.getByText(detail).waitFor();
      await expect.poll(() => page.getByTestId("cost-by-day").first().locator(":scope > *").count()).toBe(columns);
      totals.push((await cost.locator("span").nth(1).textContent()) ?? "");
      await page.getByRole("region", { name: "Costliest threads" }).getByText("Checkout flow").waitFor();
      await shot(`usage-${label}`);
    }
    // each longer range takes in more calls, so its cost grows
    const amounts = totals.map((t) => Number(t.replace(/[^0-9.]/g, "")));
    expect(amounts[1]).toBeGreaterThan(amounts[0]);
    expect(amounts[2]).toBeGreaterThan(amounts[1]);
    expect(amounts[3]).toBeGreaterThan(amounts[2]);
    await page.getByRole("region", { name: "By model" }).getByText("contributor", { exact: true }).waitFor();
    await page.getByRole("region", { name: "Subscription usage" }).waitFor();
  });
});

describe("composer meters", () => {
  // A new Codex thread, opened in the page, with one message sent from its composer.
  async function sendInNewThread(text: string): Promise<void> {
    const session = await codexThread();
    await page.goto(`${server.url}/?token=${token}#/t/${encodeURIComponent(session.sessionId)}`);
    const composer = page.getByRole("textbox", { name: "Message your agent" });
    await composer.fill(text);
    await composer.press("Enter");
  }

  it("show the context ring and its panel after a turn that reports token usage", async () => {
    await sendInNewThread("count the files [usage]");
    const ring = page.getByRole("button", { name: "Context window <1% used" });
    await ring.waitFor();
    // the scripted model has no published price: no cost button, and the panel says so
    expect(await page.getByRole("button", { name: /^Thread cost/ }).count()).toBe(0);
    await ring.click();
    await page.getByText("Plenty of room").waitFor();
    await page.getByText("Not listed").waitFor();
    await page.getByRole("button", { name: /Context window\s*150 \/ 200k/ }).click();
    await page.getByText("System prompt and tools").waitFor();
    await shot("meters-context");
    await page.keyboard.press("Escape");
  });

  it("a command-line agent's nearly full context window turns the ring to a warning, and its turn's speed shows", async () => {
    await sendInNewThread("read everything [usage] [full]");
    const ring = page.getByRole("button", { name: "Context window 95% used" });
    await ring.waitFor();
    expect(await ring.locator("circle").nth(1).getAttribute("class")).toContain("stroke-warn");
    // the finished turn's 30 output tokens over the time its prompt took
    const speed = page.getByLabel(/^\d+(\.\d)? tok\/s\. Last turn: 30 output tokens over /);
    await speed.waitFor();
    const rate = Number(/^([\d.]+)/.exec((await speed.getAttribute("aria-label")) ?? "")![1]);
    expect(rate).toBeGreaterThan(0);
    expect(rate, "30 tokens over at least the 150 ms the agent thought").toBeLessThanOrEqual(200);
    await ring.click();
    await page.getByText("Filling up").waitFor();
    await page.keyboard.press("Escape");
  });
});
