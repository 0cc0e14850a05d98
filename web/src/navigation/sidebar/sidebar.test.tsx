// The sidebar and its rows against the real controller over a fake client.

import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Environment, Project, Session } from "../../api/types";
import { Controller } from "../../controller/Controller";
import { FakeApi, session, settle } from "../../controller/testing/fakeApi";
import { memoryPlatform } from "../../store/memoryPlatform";
import { ControllerProvider } from "../../store/react";
import type { ConnectionState } from "../../store/state";
import { TooltipProvider } from "../../ui/Tooltip";
import type { SessionStatus, SidebarEntry } from "../status";
import { Sidebar } from "./Sidebar";
import { connectionLine } from "./SidebarFooter";
import { ThreadRow } from "./ThreadRow";
import { sidebarEntries } from "../useSidebarEntries";

const NOW = Date.parse("2026-03-01T10:00:00.000Z");

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const projects: Project[] = [{ cwd: "/w/app", displayName: "app", pinned: false }];
const minutesAgo = (m: number) => new Date(NOW - m * 60_000).toISOString();

async function booted(sessions: Session[], api = new FakeApi()) {
  api.on("listProjects", () => projects).on("listSessions", () => sessions).on("loadTranscript", () => ({ events: [] }));
  const c = new Controller(api.client, memoryPlatform());
  c.start();
  await settle();
  return { c, api };
}

function mount(c: Controller, ui: React.ReactNode) {
  return render(
    <ControllerProvider controller={c}>
      <TooltipProvider>{ui}</TooltipProvider>
    </ControllerProvider>,
  );
}

const row = (id: string, status: SessionStatus, patch: Partial<Session> = {}): SidebarEntry => ({
  session: session(id, { cwd: "/w/app", title: `Thread ${id}`, activityAt: minutesAgo(5), ...patch }),
  status,
});

async function mountRow(entry: SidebarEntry, settled = false) {
  const { c, api } = await booted([entry.session]);
  mount(c, <ul><ThreadRow entry={entry} active={false} now={NOW} settled={settled} /></ul>);
  return { c, api, item: screen.getByRole("listitem") };
}

describe("thread rows", () => {
  it.each([
    ["approval", row("a", "approval"), false, "Approval", false],
    ["input", row("i", "input"), false, "Input", false],
    ["unread", row("u", "unread"), false, "Done", true],
    ["failed", row("f", "failed"), false, "Failed", true],
    ["idle", row("d", "idle"), false, "5m", true],
    ["settled", row("s", "idle", { settled: true, settledAt: minutesAgo(120) }), true, "2h", false],
  ] as const)("%s: trailer and the settle button", async (_label, entry, settled, trailer, settleButton) => {
    const { item } = await mountRow(entry, settled);
    expect(item.textContent).toContain(trailer);
    expect(within(item).queryByRole("button", { name: "Settle thread" }) !== null).toBe(settleButton);
    expect(within(item).queryByRole("button", { name: "Un-settle thread" }) !== null).toBe(settled);
    expect(within(item).getByRole("button", { name: "Thread actions" })).toBeTruthy();
  });

  it("an unread row is in medium weight and names its status to screen readers; a settled one is subdued without icon or subline", async () => {
    const { item } = await mountRow(row("u", "unread", { mode: "image" }));
    const title = within(item).getByText("Thread u");
    expect(title.className).toContain("font-medium");
    expect(title.textContent).toBe("Thread u, Done, not seen yet");
    expect(item.textContent).toContain("Image");
    cleanup();
    const settled = await mountRow(row("s", "unread", { mode: "image", settled: true }), true);
    expect(within(settled.item).getByText("Thread s").className).toContain("text-subtle");
    expect(settled.item.textContent).not.toContain("Image");
    expect(settled.item.querySelector("svg.attention-pulse, .bg-accent")).toBeNull();
  });

  it.each([
    ["from the live start", { activeTurnId: "t", turnStartedAt: new Date(NOW - 42_000).toISOString() }, "Working42s"],
    ["as the word alone without any start", { activeTurnId: "t" }, "Working"],
  ])("a running row without its transcript counts its time %s", async (_label, live, expected) => {
    const { item } = await mountRow(row("r", "running", { live }));
    expect(within(item).getByText(/^Working/).textContent).toBe(expected);
  });

  it.each([
    ["134 % clamps to 100 %", { status: "active", percentComplete: 134, objective: "Ship" }, "100%", "text-accent-text"],
    ["a blocked goal warns", { status: "blocked", percentComplete: 40.4, objective: "Ship" }, "40%", "text-warn-text"],
    ["a completed goal shows nothing", { status: "complete", percentComplete: 100, objective: "Ship" }, null, null],
  ])("goal: %s", async (_label, goal, shown, colour) => {
    const { item } = await mountRow(row("g", "idle", { live: { goal } }));
    const mark = item.querySelector('[title="Goal: Ship"]');
    if (shown === null) expect(mark).toBeNull();
    else {
      expect(mark?.textContent).toBe(`Goal ${shown}`);
      expect(mark?.className).toContain(colour);
    }
  });

  it("the menu renames, copies the id, opens the folder (not for chats) and archives", async () => {
    const { api, item } = await mountRow(row("m", "idle"));
    const writeText = vi.fn(() => Promise.resolve());
    Object.assign(navigator, { clipboard: { writeText } });
    const open = () => fireEvent.keyDown(within(item).getByRole("button", { name: "Thread actions" }), { key: "Enter" });
    open();
    expect(screen.getAllByRole("menuitem").map((m) => m.textContent)).toEqual([
      "Rename",
      "Copy session ID",
      "Open folder",
      "Archive thread",
    ]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Copy session ID" }));
    expect(writeText).toHaveBeenCalledWith("m");
    open();
    fireEvent.click(screen.getByRole("menuitem", { name: "Rename" }));
    expect(within(item).getByRole("textbox", { name: "Thread title" })).toBeTruthy();
    fireEvent.keyDown(within(item).getByRole("textbox"), { key: "Escape" });
    api.on("openFolder", () => undefined).on("updateSession", () => undefined);
    open();
    fireEvent.click(screen.getByRole("menuitem", { name: "Open folder" }));
    open();
    fireEvent.click(screen.getByRole("menuitem", { name: "Archive thread" }));
    await act(settle);
    expect(api.callsOf("openFolder")).toEqual([["/w/app", "files"]]);
    expect(api.callsOf("updateSession")).toEqual([["m", { archived: true }]]);
  });

  it("the folder entry is disabled for chats and image threads", async () => {
    const { item } = await mountRow(row("c", "idle", { mode: "chat", cwd: null }));
    fireEvent.keyDown(within(item).getByRole("button", { name: "Thread actions" }), { key: "Enter" });
    expect(screen.getByRole("menuitem", { name: "Open folder" }).getAttribute("aria-disabled")).toBe("true");
  });

  it.each([
    ["Enter commits once", "Enter", [["e", { title: "New title" }]]],
    ["Escape cancels", "Escape", []],
  ])("double-click to rename: %s", async (_label, key, calls) => {
    const { api, item } = await mountRow(row("e", "idle"));
    api.on("updateSession", () => undefined);
    fireEvent.doubleClick(within(item).getByRole("button", { name: /Thread e/ }));
    const box = within(item).getByRole("textbox", { name: "Thread title" });
    fireEvent.change(box, { target: { value: " New title " } });
    fireEvent.keyDown(box, { key });
    fireEvent.blur(box);
    await act(settle);
    expect(api.callsOf("updateSession")).toEqual(calls);
  });
});

describe("the sidebar's sections", () => {
  const projectThreads = (n: number, patch: (i: number) => Partial<Session> = () => ({})) =>
    Array.from({ length: n }, (_, i) =>
      session(`p${i}`, { cwd: "/w/app", title: `P${i}`, createdAt: minutesAgo(i), activityAt: minutesAgo(500), ...patch(i) }),
    );
  const appRows = () => within(screen.getByRole("region", { name: "app" })).queryAllByRole("listitem");

  it.each([
    ["the third on screen", 2, () => ({}), 6, "Show 2 more"],
    ["the eighth on screen", 7, () => ({}), 8, null],
    ["seven busy", -1, (i: number) => (i < 7 ? { live: { activeTurnId: `t${i}` } } : {}), 7, "Show 1 more"],
  ])("8 threads, %s", async (_label, active, patch, rows, more) => {
    const { c } = await booted(projectThreads(8, patch));
    if (active >= 0) c.openThread(`p${active}`);
    mount(c, <Sidebar />);
    expect(appRows()).toHaveLength(rows);
    const button = screen.queryByRole("button", { name: /^Show \d+ more$/ });
    expect(button?.textContent ?? null).toBe(more);
  });

  it("collapsing and reopening a project section brings back its short list", async () => {
    const { c } = await booted(projectThreads(8));
    mount(c, <Sidebar />);
    fireEvent.click(screen.getByRole("button", { name: "Show 2 more" }));
    expect(appRows()).toHaveLength(8);
    const header = within(screen.getByRole("region", { name: "app" })).getByRole("button", { name: /^app/, expanded: true });
    fireEvent.click(header);
    expect(appRows()).toHaveLength(0);
    fireEvent.click(header);
    expect(appRows()).toHaveLength(6);
    expect(screen.getByRole("button", { name: "Show 2 more" })).toBeTruthy();
  });

  it("40 chats show 30 and then all; a project without threads offers its first", async () => {
    const chats = Array.from({ length: 40 }, (_, i) => session(`c${i}`, { cwd: null, mode: "chat", activityAt: minutesAgo(i) }));
    const { c } = await booted(chats);
    mount(c, <Sidebar />);
    const section = screen.getByRole("region", { name: "Chats" });
    expect(within(section).getAllByRole("listitem")).toHaveLength(30);
    fireEvent.click(within(section).getByRole("button", { name: "Show 10 more" }));
    expect(within(section).getAllByRole("listitem")).toHaveLength(40);
    expect(within(section).queryByRole("button", { name: /more/ })).toBeNull();
    expect(within(screen.getByRole("region", { name: "app" })).getByRole("button", { name: "Start the first thread" })).toBeTruthy();
  });

  it("a shelf of 40 opens at 10 and grows by 25; closed it shows only the open thread", async () => {
    const { c } = await booted(projectThreads(40, (i) => ({ settled: true, settledAt: minutesAgo(i) })));
    c.openThread("p12");
    mount(c, <Sidebar />);
    expect(appRows().map((r) => r.textContent)).toEqual([expect.stringContaining("P12")]);
    fireEvent.click(screen.getByRole("button", { name: /Settled\s*40/ }));
    expect(appRows()).toHaveLength(10);
    fireEvent.click(screen.getByRole("button", { name: "Show 25 more" }));
    expect(appRows()).toHaveLength(35);
    expect(screen.getByRole("button", { name: "Show 5 more" })).toBeTruthy();
  });

  it("by status: groups in order, a shelf with project names, and nothing but the empty state without projects", async () => {
    const { c } = await booted([
      session("w", { cwd: "/w/app", title: "W", live: { activeTurnId: "t" } }),
      session("q", { cwd: "/elsewhere", title: "Q", live: { pendingInputs: 1 } }),
      session("z", { cwd: "/w/app", title: "Z", settled: true }),
    ]);
    c.setGroupBy("status");
    mount(c, <Sidebar />);
    expect(screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"))).toEqual(["Chats", "Needs you", "Working"]);
    expect(screen.getByRole("heading", { name: "Projects by status" })).toBeTruthy();
    expect(screen.getByRole("button", { name: /Settled\s*1/ })).toBeTruthy();
    act(() => c.update((s) => ({ ...s, projects: [] })));
    expect(screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"))).toEqual(["Chats"]);
    expect(screen.getByText("No projects yet")).toBeTruthy();
  });
});

describe("the footer's connection line", () => {
  const env = (patch: Partial<Environment> = {}): Environment => ({ platform: "linux", museFound: true, multiProvider: true, version: "1.2", ...patch });
  it.each([
    ["lost, even with a host error", "lost", "boom", env(), ["warn", "Reconnecting to Ostravine", "boom"]],
    ["a host error", "open", "boom", env(), ["danger", "Provider needs attention", "boom"]],
    ["WSL", "open", null, env({ platform: "win32", runtime: "wsl", defaultDistro: "Debian" }), ["ok", "Muse in WSL (Debian)", "Varquel 1.2"]],
    ["WSL without a distro", "open", null, env({ platform: "win32" }), ["ok", "Muse in WSL (Ubuntu)", "Varquel 1.2"]],
    ["local with a path", "open", null, env({ musePath: "/bin/muse" }), ["ok", "Local workspace", "/bin/muse  |  Varquel 1.2"]],
    ["before the environment", "connecting", null, null, ["ok", "Local workspace", "Varquel "]],
  ] as const)("%s", (_label, connection, hostError, environment, expected) => {
    const line = connectionLine(connection as ConnectionState, hostError, environment);
    expect([line.tone, line.text, line.tooltip]).toEqual(expected);
  });
});

describe("dragging projects", () => {
  const three: Project[] = ["A", "B", "C"].map((n) => ({ cwd: `/w/${n}`, displayName: n, pinned: false }));
  const pointer = (type: string, x: number, y: number) => window.dispatchEvent(new MouseEvent(type, { clientX: x, clientY: y }));

  async function dragging(over: string | null, travel: number) {
    const api = new FakeApi();
    api.on("listProjects", () => three).on("listSessions", () => []).on("setProjectOrder", () => undefined);
    const c = new Controller(api.client, memoryPlatform());
    c.start();
    await settle();
    mount(c, <Sidebar />);
    const target = over === null ? document.body : screen.getByRole("region", { name: over });
    document.elementsFromPoint = () => [target];
    const header = screen.getByRole("region", { name: "C" }).querySelector("[data-no-drag]")!;
    fireEvent.pointerDown(header, { button: 0, clientX: 10, clientY: 10 });
    pointer("pointermove", 10 + travel, 10);
    pointer("pointerup", 10 + travel, 10);
    fireEvent.click(within(screen.getByRole("region", { name: "C" })).getByRole("button", { expanded: true }));
    await act(settle);
    return { c, api };
  }

  it.each([
    ["over another project moves it before that one", "A", 40, ["/w/C", "/w/A", "/w/B"], false],
    ["over its own project changes nothing", "C", 40, ["/w/A", "/w/B", "/w/C"], false],
    ["outside every project changes nothing", null, 40, ["/w/A", "/w/B", "/w/C"], false],
    ["a press that moves less than 6 px is a click", "A", 5, ["/w/A", "/w/B", "/w/C"], true],
  ])("a release %s", async (_label, over, travel, order, toggled) => {
    const { c, api } = await dragging(over, travel);
    expect(c.state.projects.map((p) => p.cwd)).toEqual(order);
    expect(api.names("setProjectOrder")).toHaveLength(order[0] === "/w/C" ? 1 : 0);
    expect(c.state.prefs.collapsedProjects.includes("/w/C")).toBe(toggled);
    expect(document.querySelector("[data-project-end-drop]")).toBeNull();
  });
});

describe("seen marks", () => {
  it("work done while away is unread until the thread is opened; leaving it then keeps it idle", async () => {
    const later = new Date(NOW + 60_000).toISOString();
    const { c } = await booted([session("u", { cwd: "/w/app", activityAt: later }), session("old", { cwd: "/w/app" })]);
    const statuses = () => {
      const { sessions, threads, prefs, route } = c.state;
      const active = route.kind === "thread" ? route.sessionId : null;
      return Object.fromEntries(sidebarEntries(sessions, threads, prefs.lastSeen, prefs.baseline, active).map((e) => [e.session.sessionId, e.status]));
    };
    expect(statuses()).toEqual({ u: "unread", old: "idle" });
    vi.setSystemTime(NOW + 120_000);
    c.openThread("u");
    expect(statuses().u).toBe("idle");
    c.newChat();
    expect(statuses().u).toBe("idle");
    act(() => c.upsertSession({ ...c.state.sessions.u, activityAt: new Date(NOW + 180_000).toISOString() }));
    expect(statuses().u).toBe("unread");
  });
});
