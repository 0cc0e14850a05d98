// The provider handoff: refusals, the review and the linked thread, against a fake client.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MspEvent, Session } from "../api/types";
import { memoryPlatform } from "../store/memoryPlatform";
import { Controller } from "./Controller";
import { FakeApi, session, settle } from "./testing/fakeApi";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T10:00:00.000Z"));
});
afterEach(() => {
  vi.useRealTimers();
});

const said: MspEvent = {
  method: "item/completed",
  params: { item: { itemId: "u1", kind: "userMessage", status: "completed", text: "Fix the login" } },
  at: 1,
  seq: 1,
};

async function ready(api: FakeApi, sessions: Session[] = [session("m1"), session("codex:c1"), session("m0")]): Promise<Controller> {
  api
    .on("listSessions", () => sessions)
    .on("loadTranscript", (id: string) => ({
      events: id === "m0" ? [] : [said],
      pending: { approvals: [], userInputs: [] },
      msp: null,
      lastSeq: 1,
    }))
    .on("startSession", (_cwd: string | null, options: { provider: string }) => session(`${options.provider}:new`, { cwd: _cwd }))
    .on("sendTurn", () => ({ turnId: "t9", disposition: "started" }));
  const c = new Controller(api.client, memoryPlatform());
  c.start();
  await settle();
  for (const s of sessions) await c.loadThread(s.sessionId);
  return c;
}

const titles = (c: Controller) => c.state.toasts.map((t) => t.title);

describe("refusals", () => {
  it("no saved context, a running turn or a message still being sent", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    const refusal = () => (c.prepareProviderHandoff("m1") === null ? c.state.toasts.at(-1)?.title : "handed off");
    expect(c.prepareProviderHandoff("m0")).toBeNull();
    expect(c.state.toasts.at(-1)?.title).toBe("No saved context available");
    expect(c.prepareProviderHandoff("unknown")).toBeNull();
    c.patchFold("m1", (f) => ({ ...f, activeTurnId: "t1" }));
    expect(refusal()).toBe("Stop the current turn first");
    c.patchFold("m1", (f) => ({ ...f, activeTurnId: null }));
    c.upsertSession({ ...c.state.sessions.m1, live: { activeTurnId: "t2" } });
    expect(refusal()).toBe("Stop the current turn first");
    c.upsertSession({ ...c.state.sessions.m1, live: null });
    expect(refusal()).toBe("handed off");
    api.hold("sendTurn");
    void c.sendToThread("m1", "one more thing");
    expect(refusal()).toBe("Stop the current turn first");
  });

  it("the picker's entry opens the review only when the handoff can succeed", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    expect(c.openHandoff("m1", "muse")).toBe(false); // its own provider: nothing at all
    expect(c.state.toasts).toEqual([]);
    expect(c.openHandoff("m0", "codex")).toBe(false);
    expect(c.state.handoff).toBeNull();
    c.setBypassAll(true);
    expect(c.openHandoff("codex:c1", "muse")).toBe(false);
    expect(c.state.handoff).toBeNull();
    expect(titles(c)).toEqual(["No saved context available", "Disable global approval bypass first"]);
    expect(c.openHandoff("m1", "codex")).toBe(true);
    expect(c.state.handoff).toMatchObject({ sourceId: "m1", provider: "codex" });
    expect(c.state.handoff?.context).toContain("Original request (from available history):\nFix the login");
    expect(api.names("startSession", "sendTurn")).toEqual([]);
    c.closeHandoff();
    expect(c.state.handoff).toBeNull();
  });
});

describe("continueWithProvider", () => {
  it("starts a linked thread in the same folder with the reviewed text as its only message", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    expect(await c.continueWithProvider("m1", "codex", "Edited handoff", "gpt-x")).toBe(true);
    expect(api.callsOf("startSession")).toEqual([["/srv/app", { mode: "project", provider: "codex", approvalMode: "onRequest", modelId: "gpt-x" }]]);
    expect(api.callsOf("sendTurn")).toEqual([["codex:new", "Edited handoff", {}]]);
    expect(c.state.prefs.continuations).toEqual({ "codex:new": "m1" });
    expect(c.state.route).toEqual({ kind: "thread", sessionId: "codex:new" });
    expect(c.state.threads.m1.fold.order).toEqual(["u1"]);
  });

  it("the continuation takes the new provider's own effort and mode; the old provider keeps its own", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    c.setPrefs({
      provider: "muse",
      effort: "max",
      defaultMode: "denyUnmatched",
      defaultModelId: "spark",
      providerEfforts: { codex: "low" },
      providerModes: { codex: "promptUnmatched" },
      providerModels: {},
    });
    expect(await c.continueWithProvider("m1", "codex", "Edited handoff", "gpt-x")).toBe(true);
    expect((api.callsOf("sendTurn")[0][2] as { reasoningEffort?: string }).reasoningEffort).toBe("low");
    expect(c.state.prefs).toMatchObject({ provider: "codex", effort: "low", defaultMode: "promptUnmatched", defaultModelId: "gpt-x" });
    c.setDefaultProvider("muse", false);
    expect(c.state.prefs).toMatchObject({
      provider: "muse",
      effort: "max",
      defaultMode: "denyUnmatched",
      defaultModelId: "spark",
      providerEfforts: { codex: "low", muse: "max" },
      providerModes: { codex: "promptUnmatched", muse: "denyUnmatched" },
      providerModels: { codex: "gpt-x", muse: "spark" },
    });
  });

  it.each([
    ["its own provider", "m1", "muse", "text"],
    ["a blank text", "m1", "codex", "   "],
    ["a text over 48,000 characters", "m1", "codex", "x".repeat(48_001)],
    ["an image thread", "img", "codex", "text"],
  ] as const)("refuses %s without starting anything", async (_l, source, provider, text) => {
    const api = new FakeApi();
    const c = await ready(api, [session("m1"), session("img", { mode: "image" })]);
    expect(await c.continueWithProvider(source, provider, text)).toBe(false);
    expect(api.names("startSession")).toEqual([]);
  });

  it("to Muse with the global bypass on: refused with its reason", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    c.setBypassAll(true);
    expect(await c.continueWithProvider("codex:c1", "muse", "text")).toBe(false);
    expect(titles(c)).toEqual(["Disable global approval bypass first"]);
    expect(api.names("startSession")).toEqual([]);
  });
});
