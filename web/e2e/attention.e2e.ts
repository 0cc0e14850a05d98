// The cards that wait for the user, against the real local server with scripted agents: an
// approval allowed and the turn going on, another denied with feedback, a question answered, a
// queued message taken back, and a thread handed to another provider.

import { randomUUID } from "node:crypto";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { builtClient } from "./client";
import { launch } from "./browser";
import type { Browser } from "./browser";
import { callServer, scriptedAgentEnv, startLocalServer } from "./localServer";
import type { LocalServer } from "./localServer";

const outDir = process.env.E2E_SCREENSHOTS ?? join(tmpdir(), "ostravine-screens");
const token = randomUUID();
let dist: string;
let project: string;
let server: LocalServer;
let browser: Browser;
let page: Page;

beforeAll(async () => {
  mkdirSync(outDir, { recursive: true });
  project = mkdtempSync(join(tmpdir(), "ostravine-attention-"));
  dist = builtClient();
  server = await startLocalServer(token, dist, { env: scriptedAgentEnv(5), keepLog: true });
  await call("POST", "/api/projects", { cwd: project });
  browser = await launch();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 820 });
  await page.emulateMedia({ colorScheme: "light", reducedMotion: "reduce" });
  await page.goto(`${server.url}/?token=${token}`);
});
afterAll(async () => {
  await browser?.close();
  server?.stop();
  if (project) rmSync(project, { recursive: true, force: true });
});

/** A call of the local server's API with the token, from this process. */
function call<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
  return callServer<T>(server, token, method, path, body);
}

/** A new thread in the project (Muse unless told), opened in the page. */
async function openThread(provider = "muse"): Promise<string> {
  const { session } = await call<{ session: { sessionId: string } }>("POST", "/api/sessions", {
    cwd: project,
    mode: "project",
    provider,
    approvalMode: "onRequest",
  });
  // a fresh load lists the new thread before the address opens it
  await page.goto(`${server.url}/?token=${token}#/t/${encodeURIComponent(session.sessionId)}`);
  await page.getByRole("textbox", { name: "Message your agent" }).or(page.getByText("A clean slate")).first().waitFor();
  return session.sessionId;
}

const say = (sessionId: string, text: string) => call("POST", "/api/turns", { sessionId, text });
const shot = (name: string) => page.screenshot({ path: join(outDir, `attention-${name}.png`) });
const approvalCard = () => page.getByRole("region", { name: "Approval needed" });

describe("approvals and questions", () => {
  it("an approval card appears, is allowed, and the turn goes on", async () => {
    const id = await openThread();
    await say(id, "please list the files [approval]");
    await approvalCard().waitFor();
    await expect(approvalCard().getByRole("heading").textContent()).resolves.toBe("Muse wants to run a shell command");
    await shot("approval");
    await approvalCard().getByRole("button", { name: "Allow once" }).click();
    await approvalCard().waitFor({ state: "detached" });
    await page.getByText("The command ran.").waitFor();
  });

  it("another is denied with feedback that reaches the agent", async () => {
    const id = await openThread();
    await say(id, "remove the build [approval]");
    await approvalCard().getByRole("button", { name: "Deny" }).click();
    const field = page.getByLabel("Tell Muse what to do instead (optional)");
    await field.fill("  use the clean script instead  ");
    await shot("approval-feedback");
    await approvalCard().locator("form button[type=submit]").click();
    await approvalCard().waitFor({ state: "detached" });
    await page.getByText("You denied it: use the clean script instead").waitFor();
    // the refused call reads as denied, never as a command that ran
    await page.getByRole("button", { name: /Worked for|Work log/ }).last().click();
    const row = page.getByRole("button", { name: /ls -la/ }).last();
    await expect.poll(() => row.innerText()).toMatch(/^Denied\s+ls -la/);
    expect(await page.locator("article").last().getByRole("button", { name: /^Ran/ }).count()).toBe(0);
  });

  it("a Codex thread's approval card names Codex", async () => {
    const id = await openThread("codex");
    await say(id, "please list the files [approval]");
    await approvalCard().waitFor();
    await expect(approvalCard().getByRole("heading").textContent()).resolves.toBe("Codex wants to run a shell command");
    await approvalCard().getByRole("button", { name: "Deny" }).click();
    await page.getByLabel("Tell Codex what to do instead (optional)").waitFor();
    expect(await approvalCard().innerText()).not.toContain("Muse");
    await approvalCard().locator("form button[type=submit]").click();
    await page.getByText("You denied it.").waitFor();
  });

  it("a question is answered by picking an option", async () => {
    const id = await openThread();
    await say(id, "pick a colour [question]");
    const card = page.getByRole("region", { name: "Muse has a question" });
    await card.waitFor();
    await shot("question");
    await card.getByRole("radio", { name: /Blue/ }).click();
    await card.waitFor({ state: "detached" });
    await page.getByText("You chose Blue.").waitFor();
  });

  it("a quick click on Send answer, before the automatic advance, sends the answer once", async () => {
    const id = await openThread();
    const posts: string[] = [];
    const onRequest = (request: { method(): string; url(): string }) => {
      if (request.method() === "POST" && request.url().includes("/api/user-input/answer")) posts.push(request.url());
    };
    page.on("request", onRequest);
    await say(id, "pick a colour [question]");
    const card = page.getByRole("region", { name: "Muse has a question" });
    await card.waitFor();
    await card.getByRole("radio", { name: /Red/ }).click();
    await card.getByRole("button", { name: "Send answer" }).click();
    await page.getByText("You chose Red.").waitFor();
    // past the automatic advance, which must not send a second time
    await page.waitForTimeout(800);
    page.off("request", onRequest);
    expect(posts).toHaveLength(1);
  });
});

const composer = () => page.getByRole("textbox", { name: "Message your agent" });

async function type(text: string) {
  await composer().fill(text);
  await composer().press("Enter");
}

describe("queue and handoff", () => {
  it("a message sent while the agent works is queued, and taken back from the queue it never runs", async () => {
    const id = await openThread();
    await type("work on it [slow]");
    await page.getByText("Working slowly.").first().waitFor();
    await type("and then this, later");
    const queue = page.getByRole("list", { name: "Queued messages" });
    await queue.getByText("and then this, later").waitFor();
    await shot("queued");
    await queue.getByRole("button", { name: "Remove from the queue" }).click();
    await queue.waitFor({ state: "detached" });
    await call("POST", "/api/turns/interrupt", { sessionId: id });
    await page.getByRole("button", { name: "Stop the turn" }).first().waitFor({ state: "detached" });
    const { events } = await call<{ events: Array<{ method: string; params: { item?: { kind?: string; text?: string } } }> }>(
      "POST",
      `/api/sessions/${encodeURIComponent(id)}/resume`,
      {},
    );
    const prompts = events.filter((e) => e.params.item?.kind === "userMessage").map((e) => e.params.item?.text);
    expect(prompts.some((t) => t?.includes("later"))).toBe(false);
  });

  it("a handoff is reviewed, then opens a linked thread on the other provider with the link bar in both", async () => {
    const source = await openThread();
    await type("hello there");
    await page.getByText("You said: hello there").waitFor();
    await page.getByRole("button", { name: "Stop the turn" }).first().waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Provider" }).click();
    await page.getByRole("menuitemradio", { name: /ChatGPT Pro/ }).click();
    const dialog = page.getByRole("dialog", { name: "Continue with ChatGPT Pro" });
    await dialog.waitFor();
    const text = dialog.getByLabel("Context to share — editable");
    await expect(text.inputValue()).resolves.toContain("User: hello there");
    await text.press("Control+End");
    await text.pressSequentially("\n\nReviewed by hand.");
    await shot("handoff-review");
    await dialog.getByRole("button", { name: "Share context & continue" }).click();
    await dialog.waitFor({ state: "detached" });
    await page.waitForFunction((id) => /^#\/t\/codex/.test(location.hash) && !location.hash.includes(id), source);
    await page.getByText("Reviewed by hand.").first().waitFor();
    // the handoff text goes to the new thread only, never into the server's log
    expect(server.log()).not.toContain("Reviewed by hand.");
    expect(server.log()).not.toContain("Continue the work described below");
    const links = page.getByRole("navigation", { name: "Conversation handoffs" });
    await links.waitFor();
    await shot("handoff-new-thread");
    await links.getByRole("link").first().click();
    await page.waitForFunction((id) => location.hash === `#/t/${encodeURIComponent(id)}`, source);
    await page.getByRole("navigation", { name: "Conversation handoffs" }).waitFor();
  });
});
