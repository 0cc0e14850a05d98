// Boot, list loading, thread loading and the stream reducer, against a fake client with fake timers.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MspEvent, StreamMessage, Transcript } from "../api/types";
import { memoryPlatform } from "../store/memoryPlatform";
import { Controller, FLUSH_DELAY_MS, REFRESH_DELAY_MS } from "./Controller";
import { FakeApi, failure, museEnv, session, settle } from "./testing/fakeApi";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T10:00:00.000Z"));
});
afterEach(() => {
  vi.useRealTimers();
});


async function started(api: FakeApi, hash = ""): Promise<Controller> {
  const controller = new Controller(api.client, memoryPlatform({ hash }));
  controller.start();
  await settle();
  return controller;
}

const msp = (sessionId: string, method: string, params: Record<string, unknown>, seq?: number): StreamMessage => ({
  type: "msp",
  sessionId,
  method,
  params,
  at: Date.now(),
  ...(seq !== undefined ? { seq } : {}),
});

const delta = (sessionId: string, text: string, seq?: number) =>
  msp(sessionId, "item/delta", { itemId: "a1", turnId: "t1", delta: text }, seq);

const event = (method: string, params: Record<string, unknown>, seq: number): MspEvent => ({ method, params, at: 1, seq });

function transcript(events: MspEvent[], extra: Partial<Transcript> = {}): Transcript {
  return { events, pending: { approvals: [], userInputs: [] }, msp: null, lastSeq: events.at(-1)?.seq ?? 0, ...extra };
}

const textOf = (c: Controller, id: string, item = "a1") => c.state.threads[id]?.fold.items[item]?.text;

describe("boot", () => {
  it("without Muse and without several providers: ready, no lists, no route applied", async () => {
    const api = new FakeApi().on("probeEnvironment", () => ({ platform: "linux", museFound: false, multiProvider: false }));
    const c = await started(api, "#/chat");
    expect(c.state.boot).toBe("ready");
    expect(c.state.route.kind).toBe("home");
    expect(api.names()).toEqual(["getPreferences", "probeEnvironment"]);
  });

  it("runs preferences, environment, lists, route, then the four loaders; a thread in the hash is loaded", async () => {
    const api = new FakeApi()
      .on("listSessions", () => [session("s1")])
      .on("loadTranscript", () => transcript([]));
    const c = await started(api, "#/t/s1");
    expect(c.state.boot).toBe("ready");
    expect(c.state.route).toEqual({ kind: "thread", sessionId: "s1" });
    const names = api.names();
    expect(names.slice(0, 4)).toEqual(["getPreferences", "probeEnvironment", "listProjects", "listSessions"]);
    expect(names).toContain("loadTranscript");
    for (const later of ["getTitleSettings", "planUsage", "listProviders"]) {
      expect(names.indexOf(later)).toBeGreaterThan(names.indexOf("listSessions"));
    }
    expect(names).not.toContain("discover");
    expect(c.state.threads.s1.load).toBe("ready");
    expect(c.state.sessionsLoaded).toBe(true);
  });

  it("discovers quietly when Muse is the only provider", async () => {
    const api = new FakeApi().on("probeEnvironment", () => ({ ...museEnv, multiProvider: false }));
    const c = await started(api);
    expect(api.names("discover", "listSessions")).toEqual(["listSessions", "discover", "listSessions"]);
    expect(c.state.toasts).toEqual([]);
    expect(c.state.discovering).toBe(false);
  });

  it.each([
    ["the environment probe", "probeEnvironment"],
    ["the first list load", "listSessions"],
  ])("a failure of %s ends in the error state; retry probes with refresh", async (_label, method) => {
    const api = new FakeApi().on(method, () => {
      throw failure("server down", null, 0);
    });
    const c = await started(api);
    expect(c.state.boot).toBe("error");
    expect(c.state.bootError).toBe("server down");
    api.on("probeEnvironment", () => museEnv).on("listSessions", () => []);
    await c.retryBoot();
    expect(c.state.boot).toBe("ready");
    expect(c.state.bootError).toBeNull();
    expect(api.callsOf("probeEnvironment").at(-1)).toEqual([true]);
  });

  it("an unreadable preferences backup only toasts", async () => {
    const api = new FakeApi().on("getPreferences", () => {
      throw failure("nope");
    });
    const c = await started(api);
    expect(c.state.boot).toBe("ready");
    expect(c.state.toasts.map((t) => t.title)).toEqual(["Using local settings"]);
  });
});

describe("lists", () => {
  it("three refreshes during a running load give exactly one more load; a later failure is silent", async () => {
    const api = new FakeApi();
    const c = await started(api);
    const held = api.hold<unknown[]>("listSessions");
    const first = c.refresh();
    void c.refresh();
    void c.refresh();
    void c.refresh();
    await settle();
    expect(held).toHaveLength(1);
    held[0].resolve([session("s1")]);
    await first;
    await settle();
    expect(held).toHaveLength(2);
    held[1].reject(failure("gone"));
    await settle();
    expect(api.callsOf("listSessions")).toHaveLength(3); // boot's load and the two above
    expect(Object.keys(c.state.sessions)).toEqual(["s1"]);
    expect(c.state.boot).toBe("ready");
    expect(c.state.toasts).toEqual([]);
  });

  it("bursts of unknown session statuses and sessions-changed give one load 150 ms after the first", async () => {
    const api = new FakeApi();
    const c = await started(api);
    const before = api.callsOf("listSessions").length;
    for (let i = 0; i < 5; i++) {
      api.emit({ type: "session-status", sessionId: `x${i}`, live: {} });
      api.emit({ type: "sessions-changed" });
      await vi.advanceTimersByTimeAsync(20);
    }
    expect(api.callsOf("listSessions").length).toBe(before);
    await vi.advanceTimersByTimeAsync(REFRESH_DELAY_MS - 100);
    await settle();
    expect(api.callsOf("listSessions").length).toBe(before + 1);
    expect(c.state.sessionsLoaded).toBe(true);
  });
});

describe("thread loading", () => {
  it("folds events that arrived during the load after the transcript, skipping those it holds", async () => {
    const api = new FakeApi().on("listSessions", () => [session("s1")]);
    const held = api.hold<Transcript>("loadTranscript");
    const c = await started(api);
    const load = c.loadThread("s1");
    expect(c.state.threads.s1.load).toBe("loading");
    api.emit(delta("s1", "B", 2)); // already in the transcript
    api.emit(delta("s1", "C", 3));
    await settle();
    held[0].resolve(
      transcript([
        event("item/started", { item: { itemId: "a1", kind: "agentMessage", status: "inProgress", turnId: "t1" } }, 0),
        event("item/delta", { itemId: "a1", turnId: "t1", delta: "A" }, 1),
        event("item/delta", { itemId: "a1", turnId: "t1", delta: "B" }, 2),
      ]),
    );
    await load;
    expect(textOf(c, "s1")).toBe("ABC");
    expect(c.state.threads.s1.load).toBe("ready");
    // Later events go through the batch, not the buffer.
    api.emit(delta("s1", "D", 4));
    await vi.advanceTimersByTimeAsync(FLUSH_DELAY_MS);
    expect(textOf(c, "s1")).toBe("ABCD");
  });

  it("a failed load drops the held events and shows the error", async () => {
    const api = new FakeApi().on("listSessions", () => [session("s1")]);
    const held = api.hold<Transcript>("loadTranscript");
    const c = await started(api);
    const load = c.loadThread("s1");
    api.emit(delta("s1", "lost", 1));
    await settle();
    held[0].reject(failure("resume failed"));
    await load;
    expect(c.state.threads.s1).toMatchObject({ load: "error", error: "resume failed" });
    expect(c.state.threads.s1.fold.order).toEqual([]);
    await vi.advanceTimersByTimeAsync(FLUSH_DELAY_MS);
    expect(textOf(c, "s1")).toBe(undefined);
  });

  it("of two loads of one thread only the newest reply is kept, whatever order they answer in", async () => {
    const api = new FakeApi().on("listSessions", () => [session("s1")]);
    const held = api.hold<Transcript>("loadTranscript");
    const c = await started(api);
    const older = c.loadThread("s1");
    const newer = c.loadThread("s1");
    api.emit(delta("s1", "Z", 3));
    await settle();
    const started_ = event("item/started", { item: { itemId: "a1", kind: "agentMessage", status: "inProgress", turnId: "t1" } }, 1);
    held[1].resolve(transcript([started_, event("item/delta", { itemId: "a1", turnId: "t1", delta: "new" }, 2)]));
    await newer;
    held[0].resolve(transcript([started_, event("item/delta", { itemId: "a1", turnId: "t1", delta: "old" }, 1)], { readOnly: true }));
    await older;
    expect(textOf(c, "s1")).toBe("newZ");
    expect(c.state.threads.s1.readOnly).toBe(false);
  });

  it("a reload keeps the echoes of messages in flight and drops those the transcript shows arrived", async () => {
    const api = new FakeApi().on("listSessions", () => [session("s1")]).on("loadTranscript", () => transcript([]));
    const c = await started(api);
    await c.loadThread("s1");
    const echo = (localId: string, text: string, turnId: string | null) =>
      ({ localId, text, turnId, disposition: turnId ? "started" : "sending", createdAt: 1 }) as const;
    c.patchFold("s1", (fold) => ({
      ...fold,
      echoes: [echo("e1", "first  one", "t1"), echo("e2", "second", "t2"), echo("e3", "third", null), echo("e4", "fourth", "t4")],
    }));
    api.on("loadTranscript", () =>
      transcript([
        event("item/completed", { item: { itemId: "u1", kind: "userMessage", turnId: "t1", text: "first one" } }, 1),
        event("turn/started", { turnId: "t2" }, 2),
        event("turn/completed", { turnId: "t2" }, 3),
        event("turn/started", { turnId: "t4" }, 4),
      ]),
    );
    await c.loadThread("s1");
    expect(c.state.threads.s1.fold.echoes.map((e) => e.localId)).toEqual(["e3", "e4"]);
  });

  it("stamps stored attachments, keeps shell runs and takes the transcript's session record", async () => {
    const api = new FakeApi()
      .on("listSessions", () => [session("s1")])
      .on("loadTranscript", () =>
        transcript([], {
          attachments: [{ id: "f1", turnId: "t1", name: "a.png", mediaType: "image/png", kind: "image", url: "/api/attachments/f1" }],
          shellRuns: [{ id: "r1", command: "ls", output: "", exitCode: 0, durationMs: 1, truncated: false, at: 1 }],
          session: session("s1", { title: "Renamed" }),
          truncated: true,
        }),
      );
    const c = await started(api);
    await c.loadThread("s1");
    const thread = c.state.threads.s1;
    expect(thread.attachments[0].url).toBe("http://127.0.0.1:9/api/attachments/f1");
    expect(thread.shellRuns.map((r) => r.id)).toEqual(["r1"]);
    expect(thread.truncated).toBe(true);
    expect(c.state.sessions.s1.title).toBe("Renamed");
  });
});

describe("live events", () => {
  async function withTwoThreads() {
    const api = new FakeApi()
      .on("listSessions", () => [session("s1"), session("s2"), session("s3")])
      .on("loadTranscript", () => transcript([]));
    const c = await started(api);
    await c.loadThread("s1");
    await c.loadThread("s2");
    return { api, c };
  }

  it("twenty events within 10 ms for two sessions give one store update 24 ms after the first", async () => {
    const { api, c } = await withTwoThreads();
    let updates = 0;
    c.store.subscribe(() => updates++);
    for (let i = 0; i < 20; i++) {
      api.emit(msp(i % 2 ? "s1" : "s2", "item/delta", { itemId: "a1", turnId: "t1", delta: String(i % 10) }));
      api.emit(delta("s3", "never opened"));
      if (i % 2) await vi.advanceTimersByTimeAsync(1);
    }
    expect(updates).toBe(0);
    await vi.advanceTimersByTimeAsync(FLUSH_DELAY_MS - 10 - 1);
    expect(updates).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(updates).toBe(1);
    expect(textOf(c, "s1")).toBe("1357913579");
    expect(textOf(c, "s2")).toBe("0246802468");
    expect(c.state.threads.s3).toBeUndefined();
  });

  it("hello after a loss reloads the open thread and the lists and marks every other loaded thread for reload", async () => {
    const { api, c } = await withTwoThreads();
    c.patchMeta("s2", { goalSeen: true });
    c.openThread("s1");
    const lists = api.callsOf("listSessions").length;
    const loads = api.callsOf("loadTranscript").length;
    api.emit({ type: "hello" });
    await settle();
    expect(api.callsOf("listSessions").length).toBe(lists); // connecting -> open: no recovery
    api.emit({ type: "connection", state: "lost" });
    expect(c.state.connection).toBe("lost");
    api.emit({ type: "hello" });
    await settle();
    expect(c.state.connection).toBe("open");
    expect(api.callsOf("listSessions").length).toBe(lists + 1);
    expect(api.callsOf("loadTranscript").slice(loads)).toEqual([["s1"]]);
    expect(api.callsOf("listProviders").at(-1)).toEqual([true]);
    expect(c.state.threads.s1.load).toBe("ready");
    expect(c.state.threads.s2.load).toBe("idle");
    expect(c.state.threads.s2.fold.meta.goalSeen).toBe(false);
    // Its next visit loads it afresh.
    c.openThread("s2");
    await settle();
    expect(api.callsOf("loadTranscript").slice(loads)).toEqual([["s1"], ["s2"]]);
  });

  it("a known session's status replaces its live record; with the global bypass a pending approval is loaded and allowed", async () => {
    const approval = {
      approvalId: "ap1",
      sessionId: "m1",
      currentRequirementId: "rq1",
      availableChoices: [
        { choiceId: "always", decision: "approved", rulePreview: "Bash(ls:*)" },
        { choiceId: "once", decision: "approved" },
        { choiceId: "no", decision: "denied" },
      ],
    };
    const api = new FakeApi()
      .on("listSessions", () => [session("m1"), session("codex:c1")])
      .on("loadTranscript", (id: string) => transcript([], { pending: { approvals: [{ ...approval, sessionId: id }] } }))
      .on("decideApproval", () => undefined);
    const c = await started(api);
    const announced: unknown[][] = [];
    c.attachAnnouncer((...args) => announced.push(args));
    api.emit({ type: "session-status", sessionId: "m1", live: { pendingApprovals: 1 } });
    expect(c.state.sessions.m1.live).toEqual({ pendingApprovals: 1 });
    expect(announced).toEqual([["m1", "m1", null, { pendingApprovals: 1 }]]);
    expect(api.names()).not.toContain("loadTranscript");
    c.setBypassAll(true);
    await settle();
    expect(api.callsOf("loadTranscript")).toEqual([["m1"]]);
    api.emit({ type: "session-status", sessionId: "codex:c1", live: { pendingApprovals: 1 } });
    await settle();
    expect(api.callsOf("loadTranscript")).toEqual([["m1"], ["codex:c1"]]);
    expect(api.callsOf("decideApproval")).toEqual([
      [{ sessionId: "m1", approvalId: "ap1", requirementId: "rq1", choiceId: "once", feedback: null }],
    ]);
    expect(c.state.threads.m1.fold.resolved.ap1).toEqual({ decision: "approved", resolvedBy: "bypass" });
    expect(Object.keys(c.state.threads["codex:c1"].fold.approvals)).toEqual(["ap1"]);
  });

  it("host failures set the host error and toast; other host states are ignored", async () => {
    const api = new FakeApi();
    const c = await started(api);
    api.emit({ type: "host", state: "starting", message: "hi" });
    expect(c.state.hostError).toBeNull();
    api.emit({ type: "host", state: "exited", message: "code 3" });
    expect(c.state.hostError).toBe("code 3");
    expect(c.state.toasts.at(-1)).toMatchObject({ tone: "error", title: "Muse stopped unexpectedly", detail: "code 3" });
  });

  it("plan usage keeps the newest reading and refreshes the provider statuses", async () => {
    const api = new FakeApi();
    const c = await started(api);
    api.emit({ type: "plan-usage", usage: { observedAtMs: 200, tier: "a" } });
    api.emit({ type: "plan-usage", usage: { observedAtMs: 100, tier: "old" } });
    api.emit({ type: "plan-usage", usage: { observedAtMs: 200, tier: "b" } });
    await settle();
    expect(c.state.planUsage).toEqual({ observedAtMs: 200, tier: "b" });
    // A refresh while one is in flight chains exactly one more.
    expect(api.callsOf("listProviders")).toEqual([[false], [true], [true]]);
  });

  it("skills load once while fresh, are shared while loading and reload on skill/changed", async () => {
    const api = new FakeApi()
      .on("listSessions", () => [session("m1"), session("m2", { cwd: "/srv/other" })])
      .on("loadTranscript", () => transcript([]))
      .on("listSkills", () => ({ skills: [{ id: "review", name: "team:review" }], error: null }));
    const c = await started(api);
    c.openThread("m1");
    await settle();
    await Promise.all([c.loadSkills("/srv/app"), c.loadSkills("/srv/app")]);
    expect(api.callsOf("listSkills")).toEqual([["/srv/app", "m1"]]);
    expect(c.state.skills["/srv/app"]).toMatchObject({ status: "ready", error: null, skills: [{ id: "review" }] });
    await vi.advanceTimersByTimeAsync(30_000);
    await c.loadSkills("/srv/app");
    expect(api.callsOf("listSkills")).toHaveLength(1);
    api.emit(msp("m2", "skill/changed", {})); // no skills state for that folder yet
    api.emit(msp("m1", "skill/changed", {}));
    await settle();
    expect(api.callsOf("listSkills")).toEqual([["/srv/app", "m1"], ["/srv/app", "m1"]]);
  });

  it("two completed edits of one file in one flush raise its count by 2", async () => {
    const { api, c } = await withTwoThreads();
    c.attachEditedFiles((item, cwd) => (typeof item.path === "string" ? `${cwd}/${item.path}` : null));
    const completed = (itemId: string, extra: Record<string, unknown>) =>
      msp("s1", "item/completed", { item: { itemId, kind: "toolCall", status: "completed", revision: 2, ...extra } });
    api.emit(completed("e1", { path: "a.ts" }));
    api.emit(completed("e2", { path: "a.ts" }));
    api.emit(completed("e3", {}));
    api.emit(msp("s1", "item/completed", { item: { itemId: "e4", kind: "toolCall", status: "failed", path: "b.ts" } }));
    await vi.advanceTimersByTimeAsync(FLUSH_DELAY_MS);
    expect(c.state.fileVersions).toEqual({ "/srv/app\n/srv/app/a.ts": 2 });
  });
});
