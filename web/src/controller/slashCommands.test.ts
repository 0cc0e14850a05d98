// Running slash commands and skills, and the skills cache, against a fake client with fake timers.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { modelEntry } from "../composer/testing/fixtures";
import { memoryPlatform } from "../store/memoryPlatform";
import type { Route } from "../store/routes";
import { Controller } from "./Controller";
import { FakeApi, failure, session, settle } from "./testing/fakeApi";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T10:00:00.000Z"));
});
afterEach(() => vi.useRealTimers());


const skills = [
  { id: "team:review", name: "team:review", description: "Reviews. Carefully.", activation: "auto", scope: "project" },
  { id: "lint", name: "lint", description: "Lints.", activation: "user-invocable-only", scope: "user" },
];

async function ready(api: FakeApi, route: Route, prefs: Record<string, unknown> = { provider: "muse" }): Promise<Controller> {
  api
    .on("listProjects", () => [{ cwd: "/srv/app", displayName: "app", pinned: false }])
    .on("listSessions", () => [session("m1"), session("codex:c1"), session("antigravity:a1"), session("openrouter:o1")])
    .on("loadTranscript", () => ({ events: [], pending: { approvals: [], userInputs: [] }, msp: null, lastSeq: 0 }))
    .on("listSkills", () => ({ skills, error: null }))
    .on("listModels", () => [modelEntry("spark-large", { displayLabel: "Spark Large" }), modelEntry("spark")])
    .on("sendTurn", () => ({ turnId: "t1", disposition: "started" }))
    .on("setApprovalMode", () => undefined)
    .on("setSessionModel", () => undefined)
    .on("setReasoningEffort", () => undefined);
  const c = new Controller(api.client, memoryPlatform({ prefs }));
  c.start();
  await settle();
  c.navigate(route);
  await settle();
  return c;
}

const toasts = (c: Controller) => c.state.toasts.map((t) => t.title);
const thread = (sessionId: string): Route => ({ kind: "thread", sessionId });

describe("running commands", () => {
  it.each([
    ["/frobnicate", thread("m1"), "No command named /frobnicate"],
    ["/skill", thread("m1"), "No command named /skill"],
    ["/skill nope", thread("m1"), "No command named /skill nope"],
    ["/goal pause", { kind: "new", cwd: "/srv/app" } as Route, "Open a thread to pause its goal"],
    ["/goal", thread("m1"), "Add the goal after /goal"],
    ["/effort turbo", thread("m1"), "Unknown effort level: turbo"],
    ["/permissions yolo", thread("m1"), "Unknown permission mode: yolo"],
    ["/model opus", thread("m1"), "No model named opus"],
    ["/compact", thread("antigravity:a1"), "No command named /compact"],
  ])("%s is refused with a toast and gives false", async (text, route, title) => {
    const c = await ready(new FakeApi(), route);
    expect(await c.send(text)).toBe(false);
    expect(toasts(c)).toEqual([title]);
  });

  it("on a new-thread page /compact with the Muse provider asks for a thread", async () => {
    const c = await ready(new FakeApi(), { kind: "new", cwd: "/srv/app" });
    // compact is offered to Muse but needs a thread: the resolver sees it as a thread command
    expect(await c.send("/compact")).toBe(false);
    expect(toasts(c)).toEqual(["Open a thread to use /compact"]);
  });

  it("/model, /effort and /permissions with arguments change the thread", async () => {
    const api = new FakeApi();
    const c = await ready(api, thread("m1"));
    expect(await c.send("/model spark-l")).toBe(true);
    expect(api.callsOf("setSessionModel")).toEqual([["m1", "spark-large"]]);
    expect(await c.send("/effort extra high")).toBe(true);
    expect(c.state.prefs.providerEfforts.muse).toBe("xhigh");
    expect(await c.send("/permissions deny")).toBe(true);
    expect(api.callsOf("setApprovalMode")).toEqual([["m1", "denyUnmatched"]]);
  });

  it("/permissions full opens the confirmation and changes nothing by itself", async () => {
    const api = new FakeApi();
    const c = await ready(api, thread("m1"));
    expect(await c.send("/permissions full access")).toBe(true);
    expect(c.state.picker).toEqual({ kind: "confirmFullAccess" });
    expect(api.callsOf("setApprovalMode")).toHaveLength(0);
  });

  it("bare /model, /effort and /permissions open their pickers", async () => {
    const c = await ready(new FakeApi(), thread("m1"));
    for (const [text, kind] of [["/models", "model"], ["/effort", "effort"], ["/permissions", "permissions"]]) {
      expect(await c.send(text)).toBe(true);
      expect(c.state.picker).toEqual({ kind });
    }
  });

  it.each([
    ["/permissions", thread("codex:c1"), "Choose permissions from the toolbar"],
    ["/permissions full", thread("codex:c1"), "Codex has no full mode"],
    ["/permissions ask", thread("openrouter:o1"), "OpenRouter permissions are fixed"],
    ["/effort", thread("antigravity:a1"), "Choose the effort from the toolbar"],
    ["/effort max", thread("antigravity:a1"), "Antigravity has no max effort"],
  ])("%s where it has no effect says so and keeps the text (%#)", async (text, route, title) => {
    const api = new FakeApi();
    const c = await ready(api, route);
    expect(await c.send(text)).toBe(false);
    expect(toasts(c)).toEqual([title]);
    expect(c.state.picker).toBeNull();
    expect(api.callsOf("setApprovalMode")).toHaveLength(0);
  });

  it("Codex takes its own two modes", async () => {
    const api = new FakeApi();
    const c = await ready(api, thread("codex:c1"));
    expect(await c.send("/permissions unlisted")).toBe(true);
    expect(api.callsOf("setApprovalMode")).toEqual([["codex:c1", "promptUnmatched"]]);
  });

  it("/init sends its prompt showing the typed text", async () => {
    const api = new FakeApi();
    const c = await ready(api, thread("m1"));
    expect(await c.send("/init")).toBe(true);
    const [, text, options] = api.callsOf("sendTurn")[0] as [string, string, { displayText: string }];
    expect(text).toMatch(/^Explore this workspace and create or improve its AGENTS\.md/);
    expect(options.displayText).toBe("/init");
  });
});

describe("skills", () => {
  it("runs a skill by its short name, fetching the body of a user-invoked one", async () => {
    const api = new FakeApi().on("skillBody", () => "Lint everything.");
    const c = await ready(api, thread("m1"));
    expect(await c.send("/review the diff")).toBe(true);
    expect(api.callsOf("sendTurn")[0][1]).toBe('Use skill team:review: call read_skill with name "team:review" first, then apply it to: the diff');
    expect(await c.send("/skill lint now")).toBe(true);
    expect(api.callsOf("skillBody")).toEqual([["/srv/app", "lint"]]);
    expect(api.callsOf("sendTurn")[1][1]).toContain('<skill-body id="lint">\nLint everything.\n</skill-body>\n\nnow');
  });

  it("a body that fails to load is reported and nothing is sent", async () => {
    const api = new FakeApi().on("skillBody", () => Promise.reject(failure("missing")));
    const c = await ready(api, thread("m1"));
    expect(await c.send("/lint")).toBe(false);
    expect(toasts(c)).toEqual(["Could not load /lint"]);
    expect(api.callsOf("sendTurn")).toHaveLength(0);
  });

  it("are fresh for 60 s after a load, 10 s after a failure, and stale after skill/changed", async () => {
    const api = new FakeApi();
    const c = await ready(api, thread("m1"));
    const loads = () => api.callsOf("listSkills").length;
    await c.loadSkills("/srv/app");
    const first = loads();
    await Promise.all([c.loadSkills("/srv/app"), c.loadSkills("/srv/app")]);
    vi.advanceTimersByTime(59_000);
    await c.loadSkills("/srv/app");
    expect(loads()).toBe(first);
    vi.advanceTimersByTime(2_000);
    await c.loadSkills("/srv/app");
    expect(loads()).toBe(first + 1);
    api.emit({ type: "msp", sessionId: "m1", method: "skill/changed", params: {} } as never);
    await settle();
    expect(loads()).toBe(first + 2);
    api.on("listSkills", () => Promise.reject(failure("down")));
    c.setSkills("/srv/app", { ...c.state.skills["/srv/app"], loadedAt: 0 });
    await c.loadSkills("/srv/app");
    expect(c.state.skills["/srv/app"]).toMatchObject({ status: "error", error: "down" });
    expect(c.state.skills["/srv/app"].skills).toHaveLength(2);
    vi.advanceTimersByTime(9_000);
    await c.loadSkills("/srv/app");
    expect(loads()).toBe(first + 3);
    vi.advanceTimersByTime(2_000);
    await c.loadSkills("/srv/app");
    expect(loads()).toBe(first + 4);
  });
});
