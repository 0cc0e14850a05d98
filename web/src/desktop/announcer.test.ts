import { describe, expect, it } from "vitest";
import type { SessionLive } from "../api/types";
import { liveChangeEvents, NotificationAnnouncer, notificationTexts, sessionAnnouncer } from "./announcer";
import type { NotificationEvent } from "./announcer";
import type { Notifier, NotifyPermission } from "./notifier";
import { settle } from "./testing/fakeHost";

describe("notificationTexts", () => {
  it.each<[NotificationEvent, string, string]>([
    [{ kind: "approval", sessionId: "s", thread: "Fix login" }, "Muse is waiting on you", "Fix login wants to run something."],
    [{ kind: "question", sessionId: "s", thread: "Fix login" }, "Muse asked a question", "Fix login is waiting for an answer."],
    [{ kind: "finished", sessionId: "s", thread: "Fix login", failed: true }, "A turn failed", "Fix login stopped with an error."],
    [{ kind: "finished", sessionId: "s", thread: "Fix login", failed: false }, "Muse finished", "Fix login is done."],
    [{ kind: "approval", sessionId: "codex:s", thread: "Fix login" }, "Codex is waiting on you", "Fix login wants to run something."],
    [{ kind: "finished", sessionId: "antigravity:s", thread: "Fix login", failed: false }, "Antigravity finished", "Fix login is done."],
    [{ kind: "goal", sessionId: "s", thread: "Fix login", status: "complete" }, "Goal complete", "Fix login reached its goal."],
    [{ kind: "goal", sessionId: "s", thread: "Fix login", status: "paused" }, "A goal needs attention", "Fix login is paused."],
  ])("%o", (event, title, body) => {
    expect(notificationTexts(event)).toEqual({ title, body });
  });
});

describe("liveChangeEvents", () => {
  const kinds = (previous: SessionLive | null | undefined, next: SessionLive) =>
    liveChangeEvents("s1", "T", previous, next).map((e) => (e.kind === "finished" ? `finished:${e.failed}` : e.kind === "goal" ? `goal:${e.status}` : e.kind));

  it.each<[string, SessionLive | null | undefined, SessionLive, string[]]>([
    ["a first approval", { pendingApprovals: 0 }, { pendingApprovals: 1 }, ["approval"]],
    ["a first approval with no old status", undefined, { pendingApprovals: 1 }, ["approval"]],
    ["a second approval while one is pending", { pendingApprovals: 1 }, { pendingApprovals: 2 }, []],
    ["a first question", {}, { pendingInputs: 1 }, ["question"]],
    ["approval and question at once, in order", {}, { pendingApprovals: 1, pendingInputs: 1 }, ["approval", "question"]],
    ["a finished turn", { activeTurnId: "t" }, { activeTurnId: null, lastTerminal: "completed" }, ["finished:false"]],
    ["a turn ended with an error", { activeTurnId: "t" }, { activeTurnId: null, lastTerminal: "completed", lastError: "boom" }, ["finished:true"]],
    ["a failed turn without an error text", { activeTurnId: "t" }, { activeTurnId: null, lastTerminal: "failed" }, ["finished:true"]],
    ["a turn that ended with no terminal state", { activeTurnId: "t" }, { activeTurnId: null, lastTerminal: null }, []],
    ["no turn was running", { activeTurnId: null }, { activeTurnId: null, lastTerminal: "completed" }, []],
    ["a goal paused", { goal: { status: "active" } }, { goal: { status: "paused" } }, ["goal:paused"]],
    ["a goal paused again", { goal: { status: "paused" } }, { goal: { status: "paused" } }, []],
    ["a goal back to active", { goal: { status: "paused" } }, { goal: { status: "active" } }, []],
    ["a goal completed", {}, { goal: { status: "complete" } }, ["goal:complete"]],
  ])("%s", (_name, previous, next, expected) => {
    expect(kinds(previous, next)).toEqual(expected);
  });
});

interface Shown {
  title: string;
  body: string;
  tag: string;
}

function harness(options: { permission?: NotifyPermission | Error; enabled?: boolean; focused?: boolean } = {}) {
  const shown: Shown[] = [];
  const env = { now: 1_000_000, enabled: options.enabled ?? true, focused: options.focused ?? false, permission: options.permission ?? "granted", permissionAsks: 0 };
  const notifier: Notifier = {
    permission: () => {
      env.permissionAsks++;
      return env.permission instanceof Error ? Promise.reject(env.permission) : Promise.resolve(env.permission);
    },
    request: () => Promise.resolve("granted"),
    show: (title, body, tag) => shown.push({ title, body, tag }),
  };
  const announcer = new NotificationAnnouncer(notifier, () => ({ enabled: env.enabled, focused: env.focused }), () => env.now);
  const announce = sessionAnnouncer(announcer);
  return { shown, env, announce };
}

describe("the announcer", () => {
  it("an approval, its answer and a second approval within 20 s raise one notification; after 20 s another", async () => {
    const { shown, env, announce } = harness();
    announce("s1", "Fix login", { pendingApprovals: 0 }, { pendingApprovals: 1 });
    await settle();
    announce("s1", "Fix login", { pendingApprovals: 1 }, { pendingApprovals: 0 });
    env.now += 19_999;
    announce("s1", "Fix login", { pendingApprovals: 0 }, { pendingApprovals: 1 });
    await settle();
    expect(shown).toEqual([{ title: "Muse is waiting on you", body: "Fix login wants to run something.", tag: "approval:s1" }]);
    env.now += 1;
    announce("s1", "Fix login", { pendingApprovals: 0 }, { pendingApprovals: 1 });
    await settle();
    expect(shown).toHaveLength(2);
  });

  it("other threads and other kinds have their own tags", async () => {
    const { shown, announce } = harness();
    announce("s1", "One", {}, { pendingApprovals: 1 });
    announce("s2", "Two", {}, { pendingApprovals: 1 });
    announce("s1", "One", { pendingApprovals: 1 }, { pendingApprovals: 1, pendingInputs: 1 });
    await settle();
    expect(shown.map((s) => s.tag)).toEqual(["approval:s1", "approval:s2", "question:s1"]);
  });

  it.each<[string, { permission?: NotifyPermission | Error; enabled?: boolean; focused?: boolean }]>([
    ["while the window has focus", { focused: true }],
    ["with the preference off even when permission was granted", { enabled: false }],
    ["without permission", { permission: "default" }],
    ["when the permission lookup fails", { permission: new Error("no service") }],
  ])("raises nothing %s", async (_name, options) => {
    const { shown, announce } = harness(options);
    announce("s1", "T", {}, { pendingApprovals: 1 });
    await settle();
    expect(shown).toEqual([]);
  });

  it("asks for permission anew each time and does not count suppressed events against the 20 s", async () => {
    const { shown, env, announce } = harness({ focused: true });
    announce("s1", "T", {}, { pendingApprovals: 1 });
    await settle();
    env.focused = false;
    announce("s1", "T", {}, { pendingApprovals: 1 });
    await settle();
    env.permission = "denied";
    announce("s2", "T", {}, { pendingApprovals: 1 });
    await settle();
    expect(shown.map((s) => s.tag)).toEqual(["approval:s1"]);
    expect(env.permissionAsks).toBe(2);
  });

  it("names an untitled thread and drops a failing show", async () => {
    const { shown, announce } = harness();
    announce("s1", null, {}, { pendingInputs: 1 });
    await settle();
    expect(shown[0]?.body).toBe("A thread is waiting for an answer.");
    const failing = new NotificationAnnouncer(
      { permission: async () => "granted", request: async () => "granted", show: () => { throw new Error("gone"); } },
      () => ({ enabled: true, focused: false }),
    );
    await expect(failing.announce({ kind: "approval", sessionId: "s", thread: "T" })).resolves.toBeUndefined();
  });
});
