// Goal and card operations, against a fake client.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { memoryPlatform } from "../store/memoryPlatform";
import { Controller } from "./Controller";
import { FakeApi, failure, session, settle } from "./testing/fakeApi";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T10:00:00.000Z"));
});
afterEach(() => {
  vi.useRealTimers();
});

async function ready(api: FakeApi, readOnly = false): Promise<Controller> {
  api
    .on("listSessions", () => [session("m1"), session("m2")])
    .on("loadTranscript", () => ({
      events: [],
      pending: { approvals: [], userInputs: [] },
      msp: null,
      lastSeq: 0,
      readOnly,
      readOnlyReason: readOnly ? "Open in the terminal." : undefined,
    }))
    .on("goal", () => ({ turnId: null }))
    .on("sendTurn", () => ({ turnId: "t1", disposition: "started" }));
  const c = new Controller(api.client, memoryPlatform());
  c.start();
  await settle();
  await c.loadThread("m1");
  return c;
}

const toasts = (c: Controller) => c.state.toasts.map((t) => [t.tone, t.title, t.detail]);

describe("goals", () => {
  it("setGoal posts the objective; a server without goals gets the prompt as a message shown as typed", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    expect(await c.setGoal("m1", "Ship it", "/goal Ship it")).toBe(true);
    expect(api.callsOf("goal")).toEqual([["m1", "set", "Ship it"]]);
    api.on("goal", () => Promise.reject(failure("no", "methodNotFound", 404)));
    expect(await c.setGoal("m1", "Ship it", "/goal Ship it")).toBe(true);
    const [, text, options] = api.callsOf("sendTurn")[0] as [string, string, { displayText?: string }];
    expect(text).toMatch(/^Create a goal with your create_goal tool\. Objective: Ship it\n/);
    expect(options.displayText).toBe("/goal Ship it");
    api.on("goal", () => Promise.reject(failure("broken", "other", 500)));
    expect(await c.setGoal("m1", "x", "/goal x")).toBe(false);
    expect(toasts(c)).toEqual([["error", "Could not set the goal", "broken"]]);
  });

  it("setGoal in a read-only thread only says so", async () => {
    const api = new FakeApi();
    const c = await ready(api, true);
    expect(await c.setGoal("m1", "x", "/goal x")).toBe(false);
    expect(api.names("goal")).toEqual([]);
    expect(toasts(c)).toEqual([["info", "This thread is read-only here", "Open in the terminal."]]);
  });

  it.each([
    ["invalid_goal_state: paused", "info", "The goal changed since this panel last updated. Try again once it catches up."],
    ["missing_goal", "info", "The goal changed since this panel last updated. Try again once it catches up."],
    ["server down", "error", "server down"],
  ])("goalAction failure %j toasts %s", async (message, tone, detail) => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("goal", () => Promise.reject(failure(message, null, 409)));
    expect(await c.goalAction("m1", "pause")).toBe(false);
    expect(toasts(c)).toEqual([[tone, "Could not pause the goal", detail]]);
    expect(c.state.busy).toEqual({});
    expect(await c.goalAction("m1", "clear", undefined, { quiet: true })).toBe(false);
    expect(c.state.toasts).toHaveLength(1);
  });

  it("goalAction runs once per thread at a time", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    const held = api.hold("goal");
    const first = c.goalAction("m1", "pause");
    expect(await c.goalAction("m1", "clear")).toBe(false);
    await settle();
    held[0].resolve({ turnId: null });
    expect(await first).toBe(true);
    expect(api.callsOf("goal")).toEqual([["m1", "pause", undefined]]);
  });

  it("continueGoal resumes a paused goal, and sends the follow-up when that fails or the goal is not paused", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    expect(await c.continueGoal("m1", "Ship", "paused")).toBe(true);
    expect(api.names("goal", "sendTurn")).toEqual(["goal"]);
    api.on("goal", () => Promise.reject(failure("nope")));
    expect(await c.continueGoal("m1", "Ship", "paused")).toBe(true);
    expect(await c.continueGoal("m1", "Ship", "budget_limited")).toBe(true);
    expect(api.callsOf("sendTurn").map((a) => [a[1], (a[2] as { displayText: string }).displayText])).toEqual([
      ["Keep working toward the goal: Ship", "Keep working on the goal"],
      ["Keep working toward the goal: Ship", "Keep working on the goal"],
    ]);
    expect(c.state.toasts).toEqual([]);
  });
});

describe("cards", () => {
  it("fold, hide (newest 300 kept) and bring back one thread's cards", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    c.setCardOpen("plan:m1", false);
    c.setCardOpen("plan:m1", false);
    expect(c.state.prefs.collapsedCards).toEqual(["plan:m1"]);
    c.setCardOpen("plan:m1", true);
    expect(c.state.prefs.collapsedCards).toEqual([]);
    c.setCardHidden("plan:m1", true);
    c.setCardHidden("goal:m2", true);
    c.setCardHidden("tasks:m1", true);
    const prefs = c.state.prefs;
    c.showThreadCards("absent");
    expect(c.state.prefs).toBe(prefs);
    c.showThreadCards("m1");
    expect(c.state.prefs.hiddenCards).toEqual(["goal:m2"]);
    for (let i = 0; i < 305; i++) c.setCardHidden(`plan:x${i}`, true);
    expect(c.state.prefs.hiddenCards).toHaveLength(300);
    expect(c.state.prefs.hiddenCards[0]).toBe("plan:x5");
  });
});
