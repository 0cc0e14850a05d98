// Thread and project actions: optimistic changes, their undo toasts and their rollbacks.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TIMEOUT_MESSAGE, VarquelError } from "../api/errors";
import type { Project, Session } from "../api/types";
import { memoryPlatform } from "../store/memoryPlatform";
import type { Route } from "../store/routes";
import { Controller } from "./Controller";
import { FakeApi, failure, session, settle } from "./testing/fakeApi";

const NOW = "2026-03-01T10:00:00.000Z";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(NOW));
});
afterEach(() => {
  vi.useRealTimers();
});

const projects: Project[] = [
  { cwd: "/w/a", displayName: "a", pinned: false },
  { cwd: "/w/b", displayName: "b", pinned: false },
  { cwd: "/w/c", displayName: "c", pinned: false },
];

async function ready(api: FakeApi, sessions: Session[] = [session("s1", { cwd: "/w/a", title: "Old" })], route?: Route) {
  api.on("listProjects", () => projects).on("listSessions", () => sessions).on("loadTranscript", () => ({ events: [] }));
  const c = new Controller(api.client, memoryPlatform());
  c.start();
  await settle();
  if (route) c.navigate(route);
  await settle();
  return c;
}

const toasts = (c: Controller) => c.state.toasts.map((t) => [t.tone, t.title, t.detail]);
const order = (c: Controller) => c.state.projects.map((p) => p.cwd);

describe("rename", () => {
  it.each([
    ["blank", "   "],
    ["unchanged after trimming", "  Old "],
  ])("a %s title sends nothing", async (_label, title) => {
    const api = new FakeApi();
    const c = await ready(api);
    expect(await c.rename("s1", title)).toBe(false);
    expect(api.names("updateSession")).toEqual([]);
  });

  it("sends the trimmed title and takes the reply", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("updateSession", (_id, patch) => session("s1", { cwd: "/w/a", title: patch.title, titleSource: "user", modelId: "m" }));
    const held = api.hold("updateSession");
    const done = c.rename("s1", "  New name ");
    expect(c.state.sessions.s1).toMatchObject({ title: "New name", titleSource: "user" });
    await settle();
    expect(held[0].args).toEqual(["s1", { title: "New name" }]);
    held[0].resolve(session("s1", { cwd: "/w/a", title: "New name", modelId: "m" }));
    expect(await done).toBe(true);
    expect(c.state.sessions.s1.modelId).toBe("m");
  });

  it("a failure restores the title and its source but keeps a live status that arrived meanwhile", async () => {
    const api = new FakeApi();
    const c = await ready(api, [session("s1", { cwd: "/w/a", title: "Old", titleSource: "auto", live: null })]);
    const held = api.hold("updateSession");
    const done = c.rename("s1", "New");
    await settle();
    api.emit({ type: "session-status", sessionId: "s1", live: { activeTurnId: "t9" } });
    held[0].reject(failure("nope"));
    expect(await done).toBe(false);
    expect(c.state.sessions.s1).toMatchObject({ title: "Old", titleSource: "auto", live: { activeTurnId: "t9" } });
    expect(toasts(c)).toEqual([["error", "Could not rename the thread", "nope"]]);
  });
});

describe("archive and undo", () => {
  it("leaves the thread on screen for its folder's new-thread page at once, and Undo lists it again without a reply record", async () => {
    const api = new FakeApi();
    const c = await ready(api, undefined, { kind: "thread", sessionId: "s1" });
    const held = api.hold("updateSession");
    const done = c.archive("s1");
    expect(c.state.sessions.s1).toBeUndefined();
    expect(c.state.route).toEqual({ kind: "new", cwd: "/w/a" });
    await settle();
    held[0].resolve(undefined as never);
    expect(await done).toBe(true);
    const toast = c.state.toasts[0];
    expect([toast.title, toast.detail, toast.action?.label]).toEqual(["Thread archived", "Old", "Undo"]);
    api.on("updateSession", () => undefined);
    toast.action!.run();
    await settle();
    expect(api.callsOf("updateSession")).toEqual([["s1", { archived: true }], ["s1", { archived: false }]]);
    expect(c.state.sessions.s1).toMatchObject({ title: "Old", archived: false });
  });

  it("a failure lists the thread again but stays on the new-thread page", async () => {
    const api = new FakeApi();
    const c = await ready(api, undefined, { kind: "thread", sessionId: "s1" });
    api.on("updateSession", () => Promise.reject(failure("gone")));
    expect(await c.archive("s1")).toBe(false);
    expect(c.state.sessions.s1.title).toBe("Old");
    expect(c.state.route).toEqual({ kind: "new", cwd: "/w/a" });
    expect(toasts(c)).toEqual([["error", "Could not archive the thread", "gone"]]);
  });

  it("a failed restore says so and changes nothing", async () => {
    const api = new FakeApi();
    const c = await ready(api, []);
    api.on("updateSession", () => Promise.reject(failure("no")));
    expect(await c.unarchive(session("s9"))).toBe(false);
    expect(c.state.sessions.s9).toBeUndefined();
    expect(toasts(c)).toEqual([["error", "Could not restore the thread", "no"]]);
  });
});

describe("settling", () => {
  it.each([
    ["settling", { settled: false }, true, { settled: true, settledAt: NOW, unsettledAt: null }],
    ["un-settling", { settled: true, settledAt: "2026-02-01T00:00:00.000Z" }, false, { settled: false, settledAt: null, unsettledAt: NOW }],
  ] as const)("%s stamps the client's clock", async (_label, start, flag, expected) => {
    const api = new FakeApi();
    const c = await ready(api, [session("s1", { cwd: "/w/a", ...start })]);
    api.on("updateSession", () => undefined);
    expect(await c.setSettled("s1", flag)).toBe(true);
    expect(c.state.sessions.s1).toMatchObject(expected);
    expect(api.callsOf("updateSession")).toEqual([["s1", { settled: flag }]]);
  });

  it("sends nothing when the flag already holds, and a failure restores the three fields", async () => {
    const api = new FakeApi();
    const c = await ready(api, [session("s1", { cwd: "/w/a", settled: true, settledAt: "2026-02-01T00:00:00.000Z", unsettledAt: null })]);
    expect(await c.setSettled("s1", true)).toBe(false);
    api.on("updateSession", () => Promise.reject(failure("x")));
    expect(await c.setSettled("s1", false)).toBe(false);
    expect(c.state.sessions.s1).toMatchObject({ settled: true, settledAt: "2026-02-01T00:00:00.000Z", unsettledAt: null });
    expect(toasts(c)).toEqual([["error", "Could not bring the thread back", "x"]]);
    expect(api.names("updateSession")).toHaveLength(1);
  });
});

describe("project order", () => {
  it.each([
    ["C before A", "/w/c", "/w/a", ["/w/c", "/w/a", "/w/b"]],
    ["C to the end", "/w/c", null, ["/w/a", "/w/b", "/w/c"]],
    ["A to the end", "/w/a", null, ["/w/b", "/w/c", "/w/a"]],
    ["before a folder that is not listed", "/w/a", "/nowhere", ["/w/b", "/w/c", "/w/a"]],
  ])("%s", async (_label, cwd, target, expected) => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("setProjectOrder", () => undefined);
    expect(await c.reorderProjects(cwd, target)).toBe(true);
    expect(order(c)).toEqual(expected);
    expect(api.callsOf("setProjectOrder")).toEqual([[expected]]);
  });

  it("moving a project before itself sends nothing; a failure restores the shown order", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    expect(await c.reorderProjects("/w/b", "/w/b")).toBe(false);
    api.on("setProjectOrder", () => Promise.reject(failure("locked")));
    expect(await c.reorderProjects("/w/c", "/w/a")).toBe(false);
    expect(order(c)).toEqual(["/w/a", "/w/b", "/w/c"]);
    expect(toasts(c)).toEqual([["error", "Could not reorder the projects", "locked"]]);
  });

  it("a failed reorder leaves a list that was reloaded meanwhile", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    const held = api.hold("setProjectOrder");
    const done = c.reorderProjects("/w/c", "/w/a");
    await settle();
    const reloaded = [...projects, { cwd: "/w/d", displayName: "d", pinned: false }];
    c.update((s) => ({ ...s, projects: reloaded }));
    held[0].reject(failure("locked"));
    expect(await done).toBe(false);
    expect(c.state.projects).toBe(reloaded);
  });
});

describe("removing a project", () => {
  it("goes home from its page, offers Undo, and Undo adds it again and opens its page", async () => {
    const api = new FakeApi();
    const c = await ready(api, undefined, { kind: "new", cwd: "/w/b" });
    api.on("hideProject", () => undefined);
    expect(await c.hideProject("/w/b")).toBe(true);
    expect(order(c)).toEqual(["/w/a", "/w/c"]);
    expect(c.state.route).toEqual({ kind: "home" });
    const toast = c.state.toasts[0];
    expect([toast.title, toast.detail, toast.action?.label]).toEqual([
      "Removed b from the sidebar",
      "Its Muse threads are untouched.",
      "Undo",
    ]);
    api.on("addProject", (cwd) => ({ cwd }));
    toast.action!.run();
    await settle();
    expect(api.callsOf("addProject")).toEqual([["/w/b", { create: false }]]);
    expect(c.state.route).toEqual({ kind: "new", cwd: "/w/b" });
  });

  it("a failure reloads the lists, which bring it back", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("hideProject", () => Promise.reject(failure("busy")));
    expect(await c.hideProject("/w/a")).toBe(false);
    await settle();
    expect(order(c)).toEqual(["/w/a", "/w/b", "/w/c"]);
    expect(toasts(c)).toEqual([["error", "Could not remove the project", "busy"]]);
  });
});

describe("pins, refresh and opening folders", () => {
  it("a pin waits for the server and reloads; a failure toasts", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("setPinned", () => undefined);
    expect(await c.togglePin("/w/b")).toBe(true);
    expect(api.callsOf("setPinned")).toEqual([["/w/b", true]]);
    expect(api.names("listProjects")).toHaveLength(2);
    api.on("setPinned", () => Promise.reject(failure("x")));
    expect(await c.togglePin("/w/b")).toBe(false);
    expect(await c.togglePin("/nowhere")).toBe(false);
    expect(api.names("setPinned")).toHaveLength(2);
    expect(toasts(c)).toEqual([["error", "Could not update the project", "x"]]);
  });

  it("opens only folders of projects", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("openFolder", () => undefined);
    expect(await c.openFolder("/w/a", "editor")).toBe(true);
    expect(await c.openFolder("/etc", "editor")).toBe(false);
    expect(await c.openFolder(null, "files")).toBe(false);
    expect(api.callsOf("openFolder")).toEqual([["/w/a", "editor"]]);
    expect(toasts(c).map((t) => t[1])).toEqual(["Could not open VS Code", "Could not open the folder"]);
  });

  it("asks the server to reveal any folder, a project's or not, and tells a refusal in a toast", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("revealPath", (path: string) => {
      if (path === "/gone") throw failure("/gone does not exist.", "folderNotFound", 404);
    });
    expect(await c.revealPath("/w/a/src/")).toBe(true);
    expect(await c.revealPath("~/")).toBe(true);
    expect(await c.revealPath("/gone")).toBe(false);
    expect(api.callsOf("revealPath")).toEqual([["/w/a/src/"], ["~/"], ["/gone"]]);
    expect(toasts(c).map((t) => t[1])).toEqual(["Could not open the folder"]);
  });
});

describe("adding and cloning", () => {
  it("adds a trimmed path, reloads, closes the dialog and opens the project's page; refuses while busy", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    c.setAddProjectOpen(true);
    const held = api.hold<{ cwd: string; warning?: string }>("addProject");
    const first = c.addProject("  /w/new ", { create: true });
    expect(await c.addProject("/w/other")).toBe(false);
    await settle();
    held[0].resolve({ cwd: "/w/new", warning: "no agent" });
    expect(await first).toBe(true);
    expect(api.callsOf("addProject")).toEqual([["/w/new", { create: true }]]);
    expect(c.state.addProjectOpen).toBe(false);
    expect(c.state.route).toEqual({ kind: "new", cwd: "/w/new" });
    expect(c.state.busy).toEqual({});
    expect(toasts(c)).toEqual([["info", "Project added", "Muse could not list its threads yet: no agent"]]);
  });

  it("a failed add keeps the dialog open", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    c.setAddProjectOpen(true);
    api.on("addProject", () => Promise.reject(failure("No such folder")));
    expect(await c.addProject("/w/x")).toBe(false);
    expect(c.state.addProjectOpen).toBe(true);
    expect(toasts(c)).toEqual([["error", "Could not add that folder", "No such folder"]]);
  });

  it.each([
    ["the server's still-running reply", failure("still running", "cloneStillRunning", 504)],
    ["the client's own time-out", new VarquelError(TIMEOUT_MESSAGE, 0, null)],
  ])("a clone that outlives the wait (%s) is reported as still running", async (_label, error) => {
    const api = new FakeApi();
    const c = await ready(api);
    c.setAddProjectOpen(true);
    api.on("cloneProject", () => Promise.reject(error));
    expect(await c.cloneProject("https://example.test/a/b.git", "~/b")).toBe(false);
    expect(toasts(c).map((t) => t.slice(0, 2))).toEqual([["info", "Still cloning"]]);
    expect(c.state.addProjectOpen).toBe(false);
  });

  it("a finished clone names its folder; a failed one says so", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("cloneProject", () => ({ cwd: "/w/b2" }));
    expect(await c.cloneProject("https://example.test/a/b.git", "/w/b2")).toBe(true);
    expect(c.state.route).toEqual({ kind: "new", cwd: "/w/b2" });
    api.on("cloneProject", () => Promise.reject(failure("auth", "cloneFailed", 422)));
    expect(await c.cloneProject("https://example.test/a/b.git", "/w/b3")).toBe(false);
    expect(toasts(c)).toEqual([
      ["info", "Repository cloned", "/w/b2"],
      ["error", "Could not clone the repository", "auth"],
    ]);
  });
});

describe("the sidebar's preferences", () => {
  it.each([
    [1000, 480],
    [100, 220],
    [300.6, 301],
  ])("width %s is stored as %s", async (width, stored) => {
    const c = await ready(new FakeApi());
    c.setSidebarWidth(width);
    expect(c.state.prefs.sidebarWidth).toBe(stored);
  });

  it("toggling a shelf or a project twice leaves the list as it was; grouping takes project for anything else", async () => {
    const c = await ready(new FakeApi());
    c.toggleShelf("status");
    expect(c.state.prefs.openShelves).toEqual(["status"]);
    c.toggleShelf("status");
    c.toggleProjectCollapsed("/w/a");
    c.toggleProjectCollapsed("/w/a");
    expect([c.state.prefs.openShelves, c.state.prefs.collapsedProjects]).toEqual([[], []]);
    c.setGroupBy("status");
    expect(c.state.prefs.groupBy).toBe("status");
    c.setGroupBy("whatever");
    expect(c.state.prefs.groupBy).toBe("project");
  });
});

describe("folders that are not projects", () => {
  it("a crafted new-thread address starts nothing and is not remembered", async () => {
    const api = new FakeApi();
    const c = await ready(api, [], { kind: "new", cwd: "/etc" });
    expect(c.state.prefs.lastProject).not.toBe("/etc");
    expect(await c.send("hello")).toBe(false);
    expect(api.names("startSession")).toEqual([]);
    expect(toasts(c).map((t) => t[1])).toEqual(["That folder is not a project"]);
  });

  it("a stored last project that is gone gives way to the first project", async () => {
    const api = new FakeApi();
    const c = await ready(api, []);
    c.setPrefs({ lastProject: "/gone" });
    c.navigate({ kind: "new", cwd: null });
    expect(c.newThreadTarget()).toBe("/w/a");
  });
});

describe("the agent host", () => {
  it("its warning clears when it reports that it works again", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    api.emit({ type: "host", state: "exited", message: "Muse CLI exited with code 3" });
    expect(c.state.hostError).toBe("Muse CLI exited with code 3");
    api.emit({ type: "host", state: "ready" });
    expect(c.state.hostError).toBeNull();
  });
});
