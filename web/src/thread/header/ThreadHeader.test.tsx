import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Session } from "../../api/types";
import type { ThreadState } from "../../store/state";
import { fakeThreadController, projectSession, renderWith, threadOf, turnEvents } from "../testing";
import { HandoffLinks } from "./HandoffLinks";
import { ThreadHeader } from "./ThreadHeader";
import { handoffLinks } from "./handoff";

afterEach(cleanup);

function header(session: Session, thread: ThreadState | null, running = false) {
  const c = fakeThreadController();
  c.store.set((s) => ({ ...s, sessions: { [session.sessionId]: session } }));
  renderWith(c, <ThreadHeader session={session} thread={thread} running={running} />);
  return c;
}

/** Opens a menu the way the menu library expects a pointer to. */
function openMenu(name: string) {
  const trigger = screen.getByRole("button", { name });
  fireEvent.pointerDown(trigger, { button: 0, ctrlKey: false, pointerType: "mouse" });
}

const menuItem = (name: string) => screen.getByRole("menuitem", { name });

describe("thread header status", () => {
  const running = [...turnEvents("t1", "p", null, null)];
  it("waiting beats working; working shows Stop; read-only shows its lock", () => {
    const waiting = threadOf([...running, { method: "approval/requested", params: { approvalId: "a1" } }]);
    header(projectSession("s1"), waiting, true);
    expect(screen.getByText("Waiting for you")).toBeTruthy();
    expect(screen.queryByText("Working")).toBeNull();
    cleanup();
    const c = header(projectSession("s1"), threadOf(running), true);
    expect(screen.getByText("Working")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Stop the turn" }));
    expect(c.stop).toHaveBeenCalledWith("s1");
    cleanup();
    header(projectSession("s1"), threadOf([], { readOnly: true }));
    expect(screen.getByText("Read-only")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Stop the turn" })).toBeNull();
  });
});

describe("renaming", () => {
  it("Enter renames once although the field then loses the focus; Escape keeps the title", () => {
    const c = header(projectSession("s1"), null);
    fireEvent.doubleClick(screen.getByRole("heading", { name: "Fix the build" }));
    const field = screen.getByRole("textbox", { name: "Thread title" }) as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "Fix the CI build" } });
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.blur(field);
    expect(c.rename).toHaveBeenCalledTimes(1);
    expect(c.rename).toHaveBeenCalledWith("s1", "Fix the CI build");
    fireEvent.doubleClick(screen.getByRole("heading", { name: "Fix the build" }));
    const again = screen.getByRole("textbox", { name: "Thread title" });
    fireEvent.keyDown(again, { key: "Escape" });
    expect(c.rename).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("heading", { name: "Fix the build" })).toBeTruthy();
  });

  it("keys typed in the title field reach nothing around it", () => {
    header(projectSession("s1"), null);
    const seen: string[] = [];
    const listen = (event: KeyboardEvent) => seen.push(event.key);
    document.addEventListener("keydown", listen);
    try {
      fireEvent.doubleClick(screen.getByRole("heading", { name: "Fix the build" }));
      const field = screen.getByRole("textbox", { name: "Thread title" });
      for (const key of ["A", "ArrowDown", "Enter"]) fireEvent.keyDown(field, { key });
      expect(seen).toEqual([]);
    } finally {
      document.removeEventListener("keydown", listen);
    }
  });
});

describe("thread actions", () => {
  it.each([
    ["a Muse project thread", projectSession("s1"), false, false],
    ["a thread of another provider", projectSession("codex:s1"), true, false],
    ["a read-only thread", projectSession("s1"), true, true],
  ])("compact context in %s is disabled: %s", async (_l, session, disabled, readOnly) => {
    header(session, threadOf([], { readOnly }));
    await act(async () => openMenu("Thread actions"));
    expect(menuItem("Compact context").getAttribute("aria-disabled") === "true").toBe(disabled);
  });

  it("a general chat has no files toggle and no editor button, and its folder entry is disabled", async () => {
    header(projectSession("s1", { mode: "chat", cwd: null }), null);
    expect(screen.getByText("General chat")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Show files" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Open in VS Code" })).toBeNull();
    await act(async () => openMenu("Thread actions"));
    expect(menuItem("Open folder").getAttribute("aria-disabled")).toBe("true");
  });

  it("a project thread toggles files, and its menu archives and opens the project", async () => {
    const c = header(projectSession("s1"), null);
    fireEvent.click(screen.getByRole("button", { name: "Show files" }));
    expect(c.toggleFiles).toHaveBeenCalled();
    await act(async () => openMenu("Thread actions"));
    fireEvent.click(menuItem("Archive thread"));
    expect(c.archive).toHaveBeenCalledWith("s1");
    await act(async () => openMenu("app"));
    fireEvent.click(menuItem("New thread in app"));
    expect(c.newThread).toHaveBeenCalledWith("/srv/app");
  });
});

describe("handoff links", () => {
  it("a thread continued twice numbers its continuations; a continuation links back", () => {
    const map = { c1: "orig", other: "x", c2: "orig" };
    expect(handoffLinks("orig", map).map((l) => [l.label, l.sessionId])).toEqual([
      ["Continuation 1 →", "c1"],
      ["Continuation 2 →", "c2"],
    ]);
    expect(handoffLinks("c1", map)).toEqual([{ label: "← Original conversation", sessionId: "orig" }]);
    expect(handoffLinks("x2", map)).toEqual([]);
  });

  it("is a navigation landmark whose links open the thread", () => {
    const c = fakeThreadController();
    c.store.set((s) => ({ ...s, prefs: { ...s.prefs, continuations: { c1: "orig" } } }));
    renderWith(c, <HandoffLinks sessionId="orig" />);
    fireEvent.click(screen.getByRole("navigation", { name: "Conversation handoffs" }).querySelector("a")!);
    expect(c.navigate).toHaveBeenCalledWith({ kind: "thread", sessionId: "c1" });
  });
});
