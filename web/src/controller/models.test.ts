// Models, permission modes, efforts and pickers, against a fake client with fake timers.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ModelEntry } from "../catalog/catalog";
import { modelEntry as model } from "../composer/testing/fixtures";
import { memoryPlatform } from "../store/memoryPlatform";
import type { Route } from "../store/routes";
import { Controller } from "./Controller";
import { FakeApi, failure, session, settle } from "./testing/fakeApi";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T10:00:00.000Z"));
});
afterEach(() => vi.useRealTimers());


async function ready(api: FakeApi, route?: Route, prefs?: Record<string, unknown>): Promise<Controller> {
  api
    .on("listProjects", () => [{ cwd: "/srv/app", displayName: "app", pinned: false }])
    .on("listSessions", () => [session("m1"), session("codex:c1"), session("img1", { mode: "image", cwd: null })])
    .on("loadTranscript", () => ({ events: [], pending: { approvals: [], userInputs: [] }, msp: null, lastSeq: 0 }));
  const c = new Controller(api.client, memoryPlatform(prefs ? { prefs } : {}));
  c.start();
  await settle();
  if (route) c.navigate(route);
  await settle();
  return c;
}

const toasts = (c: Controller) => c.state.toasts.map((t) => t.title);

describe("provider defaults", () => {
  it("keeps each provider's model, effort and mode across a switch, and a switch to the same provider changes nothing", async () => {
    const c = await ready(new FakeApi());
    c.setPrefs({ defaultModelId: "A", effort: "high", defaultMode: "promptUnmatched" });
    c.setDefaultProvider("codex");
    expect(c.state.prefs).toMatchObject({ provider: "codex", defaultModelId: "A", effort: "high", defaultMode: "promptUnmatched" });
    c.setDefaultProvider("muse");
    expect(c.state.prefs).toMatchObject({ provider: "muse", defaultModelId: null, effort: null, defaultMode: "onRequest" });
    c.setDefaultProvider("codex");
    expect(c.state.prefs).toMatchObject({ defaultModelId: "A", effort: "high", defaultMode: "promptUnmatched" });
  });

  it("an explicit Auto in the map wins over the current effort; an unknown provider's mode asks first", async () => {
    const c = await ready(new FakeApi());
    c.setPrefs({ effort: "high", providerEfforts: { codex: null } });
    expect(c.defaultEffortFor("codex")).toBeNull();
    expect(c.defaultModeFor("openrouter")).toBe("onRequest");
  });

  it("choosing another provider in a thread opens a fresh composer in its project", async () => {
    const c = await ready(new FakeApi(), { kind: "thread", sessionId: "codex:c1" });
    c.setProvider("muse");
    expect(c.state.route).toEqual({ kind: "new", cwd: "/srv/app" });
    expect(c.state.prefs.provider).toBe("muse");
  });
});

describe("model list", () => {
  it("stores only the newest load, and a failed load keeps its error for a retry", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    const held = api.hold<ModelEntry[]>("listModels");
    void c.loadModels();
    void c.loadModels();
    await settle();
    expect(c.state.models).toEqual([]);
    held[1].resolve([model("new")]);
    held[0].resolve([model("old")]);
    await settle();
    expect(c.state.models.map((m) => m.modelId)).toEqual(["new"]);
    api.on("listModels", () => Promise.reject(failure("offline", null, 0)));
    await c.loadModels();
    expect(c.state).toMatchObject({ models: [], modelsError: "offline" });
    api.on("listModels", () => [model("back")]);
    await c.loadModels();
    expect(c.state).toMatchObject({ modelsError: null, models: [{ modelId: "back" }] });
  });
});

describe("thread choices", () => {
  it("a refused model switch puts the thread's model back and leaves the default alone", async () => {
    const api = new FakeApi().on("setSessionModel", () => Promise.reject(failure("nope")));
    const c = await ready(api, { kind: "thread", sessionId: "m1" });
    await c.setModel("big");
    expect(c.state.threads.m1.fold.meta.modelId).toBeNull();
    expect(c.state.prefs.defaultModelId).toBeNull();
    expect(toasts(c)).toContain("Could not switch models");
  });

  it("shows the contributor notice once", async () => {
    const api = new FakeApi().on("listModels", () => [model("x-contributor", { contributor: true })]);
    const c = await ready(api, { kind: "new", cwd: "/srv/app" });
    await c.setModel("x-contributor");
    await c.setModel("x-contributor");
    expect(toasts(c).filter((t) => t === "Contributor model selected")).toHaveLength(1);
    expect(c.state.prefs).toMatchObject({ contributorAck: true, defaultModelId: "x-contributor" });
  });

  it("a refused mode change restores the thread's mode and keeps the new default", async () => {
    const api = new FakeApi().on("setApprovalMode", () => Promise.reject(failure("no")));
    const c = await ready(api, { kind: "thread", sessionId: "m1" });
    await c.setMode("denyUnmatched");
    expect(c.state.threads.m1.fold.meta.approvalMode).toBeNull();
    expect(c.state.prefs.defaultMode).toBe("denyUnmatched");
    expect(toasts(c)).toContain("Could not change permissions");
  });

  it("effort: Auto sends nothing to the thread, a level does, and a not-loaded thread's refusal is quiet", async () => {
    const api = new FakeApi().on("setReasoningEffort", () => Promise.reject(failure("gone", "sessionNotLoaded")));
    const c = await ready(api, { kind: "thread", sessionId: "codex:c1" });
    c.setEffort(null);
    expect(api.callsOf("setReasoningEffort")).toHaveLength(0);
    expect(c.state.prefs.providerEfforts).toEqual({ codex: null });
    c.setEffort("high");
    await settle();
    expect(api.callsOf("setReasoningEffort")).toEqual([["codex:c1", "high"]]);
    expect(toasts(c)).toEqual([]);
    api.on("setReasoningEffort", () => Promise.reject(failure("bad")));
    c.setEffort("low");
    await settle();
    expect(toasts(c)).toEqual(["Could not change the effort for this thread"]);
    expect(c.state.prefs.providerEfforts.codex).toBe("low");
  });

  it("an image model not in the list changes nothing; one in it switches an image thread", async () => {
    const api = new FakeApi().on("listModels", () => [model("img-a")]).on("setSessionModel", () => undefined);
    const c = await ready(api, { kind: "thread", sessionId: "img1" });
    await c.setImageModel("missing");
    expect(api.callsOf("setSessionModel")).toHaveLength(0);
    await c.setImageModel("img-a");
    expect(c.state.sessions.img1.modelId).toBe("img-a");
    expect(c.state.prefs.imageModelId).toBe("img-a");
  });
});

describe("title settings", () => {
  it("show the change at once, keep only the newest reply, and restore on failure", async () => {
    const api = new FakeApi().on("getTitleSettings", () => Promise.reject(failure("none")));
    const c = await ready(api);
    expect(c.state.titleSettings).toBeNull();
    const held = api.hold<{ enabled: boolean; modelId: string | null }>("setTitleSettings");
    void c.setTitleModel(null);
    expect(c.state.titleSettings).toEqual({ enabled: true, modelId: null });
    void c.setTitleEnabled(false);
    await settle();
    held[1].resolve({ enabled: false, modelId: "m" });
    held[0].resolve({ enabled: true, modelId: "stale" });
    await settle();
    expect(c.state.titleSettings).toEqual({ enabled: false, modelId: "m" });
    expect(api.callsOf("setTitleSettings")).toEqual([[{ modelId: null }], [{ enabled: false }]]);
    api.on("setTitleSettings", () => Promise.reject(failure("read-only")));
    await c.setTitleModel("x");
    expect(c.state.titleSettings).toEqual({ enabled: false, modelId: "m" });
    expect(toasts(c)).toEqual(["Could not change the title model"]);
  });
});

describe("open picker", () => {
  it("opens one at a time and closes only the open one", async () => {
    const c = await ready(new FakeApi());
    c.setPicker("model");
    c.setPicker("effort");
    c.closePicker("model");
    expect(c.state.picker).toEqual({ kind: "effort" });
    c.closePicker("effort");
    expect(c.state.picker).toBeNull();
  });
});
