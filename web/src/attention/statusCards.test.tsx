import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Controller } from "../controller";
import type { ThreadItem } from "../fold/types";
import { ShowHiddenCardsButton } from "./ShowHiddenCardsButton";
import { FakeApi, mount, readyController, session, settle, ThreadCards } from "./testing";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const sessions = [session("m1"), session("m2"), session("codex:c1")];

async function setup(ids = ["m1"], readOnly = false) {
  const api = new FakeApi()
    .on("task", () => undefined)
    .on("sendTurn", () => ({ turnId: "q1", disposition: "queued" }))
    .on("unqueueTurn", () => undefined);
  const threads = Object.fromEntries(ids.map((id) => [id, { readOnly }]));
  const c: Controller = await readyController(api, threads, sessions);
  return { api, c };
}

const plan = (c: Controller, id: string, todoList: unknown[], activeTurnId: string | null = null) =>
  act(() => {
    c.patchMeta(id, { todoList });
    c.patchFold(id, (f) => ({ ...f, activeTurnId }));
  });

const task = (itemId: string, status = "inProgress"): ThreadItem => ({ itemId, kind: "toolCall", status, revision: 1, background: true, tool: "bash" });
const tasks = (c: Controller, id: string, items: ThreadItem[]) =>
  act(() => c.patchFold(id, (f) => ({ ...f, items: Object.fromEntries(items.map((i) => [i.itemId, i])), order: items.map((i) => i.itemId) })));

describe("plan", () => {
  it("counts done items, shows the current one while folded, and leaves once every item is done and no turn runs", async () => {
    const { c } = await setup();
    mount(c, <ThreadCards sessionId="m1" />);
    plan(c, "m1", [
      { text: "Read the code", status: "completed" },
      { text: "Fix the bug", status: "inProgress" },
      { text: "Write tests", status: "pending" },
    ]);
    const card = screen.getByRole("region", { name: "Plan" });
    expect(card.textContent).toContain("1 of 3 done");
    expect(screen.getAllByRole("img").map((i) => i.getAttribute("aria-label"))).toEqual(["Done", "In progress", "To do"]);
    fireEvent.click(screen.getByRole("button", { expanded: true }));
    expect(screen.getByRole("button", { expanded: false }).textContent).toContain("Fix the bug");
    expect(c.state.prefs.collapsedCards).toEqual(["plan:m1"]);
    const done = [1, 2, 3].map((n) => ({ text: `step ${n}`, status: "completed" }));
    plan(c, "m1", done, "t1");
    expect(screen.getByRole("region", { name: "Plan" }).textContent).toContain("3 of 3 done");
    plan(c, "m1", done, null);
    expect(screen.queryByRole("region", { name: "Plan" })).toBeNull();
  });

  it("an in-progress item without its active form shows its text", async () => {
    const { c } = await setup();
    mount(c, <ThreadCards sessionId="m1" />);
    plan(c, "m1", [{ text: "Deploy", status: "inProgress" }]);
    expect(screen.getByRole("region", { name: "Plan" }).textContent).toContain("Deploy");
    plan(c, "m1", [{ text: "Deploy", status: "inProgress", activeForm: "Deploying" }]);
    expect(screen.getByRole("region", { name: "Plan" }).textContent).toContain("Deploying");
  });
});

describe("queued messages", () => {
  it("lists the thread's queued messages and takes one back through the server", async () => {
    const { api, c } = await setup();
    mount(c, <ThreadCards sessionId="m1" />);
    act(() => c.patchFold("m1", (f) => ({ ...f, activeTurnId: "t0" })));
    await act(async () => {
      await c.sendToThread("m1", "also update the docs");
    });
    const row = screen.getByRole("listitem");
    expect(row.textContent).toContain("Queued");
    expect(row.textContent).toContain("also update the docs");
    fireEvent.click(screen.getByRole("button", { name: "Remove from the queue" }));
    await act(settle);
    expect(api.callsOf("unqueueTurn")).toEqual([["m1", "q1"]]);
    expect(screen.queryByRole("listitem")).toBeNull();
  });
});

describe("take-over", () => {
  it("a read-only thread offers to take it over, which reloads it", async () => {
    const { api, c } = await setup(["m1"], true);
    mount(c, <ThreadCards sessionId="m1" />);
    const loads = api.callsOf("loadTranscript").length;
    expect(screen.getByText("Another host, usually the Muse terminal, holds this thread. Close it there, then take over here.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Take over" }));
    await act(settle);
    expect(api.callsOf("loadTranscript").length).toBe(loads + 1);
  });
});

describe("background tasks", () => {
  it("counts running background calls, stops them all, hides and comes back from the header button", async () => {
    const { api, c } = await setup(["m1", "codex:c1"]);
    mount(
      c,
      <>
        <ShowHiddenCardsButton sessionId="m1" />
        <ThreadCards sessionId="m1" />
        <ThreadCards sessionId="codex:c1" />
      </>,
    );
    tasks(c, "codex:c1", [task("x1")]);
    tasks(c, "m1", [task("b1"), task("b2"), task("b3", "completed")]);
    expect(screen.getAllByRole("status").map((s) => s.textContent)).toEqual(["2 tasks are running in the backgroundStop all"]);
    fireEvent.click(screen.getByRole("button", { name: "Stop all" }));
    await act(settle);
    expect(api.callsOf("task")).toEqual([["m1", "stopAll", undefined]]);
    fireEvent.click(screen.getByRole("button", { name: "Hide background tasks" }));
    expect(screen.queryByText(/running in the background/)).toBeNull();
    tasks(c, "m1", [task("b1", "completed"), task("b2")]);
    fireEvent.click(screen.getByRole("button", { name: "Show the background tasks" }));
    expect(screen.getByText("1 task is running in the background")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /^Show the/ })).toBeNull();
  });
});

describe("show hidden cards", () => {
  it("brings back only its own thread's cards, and names only those that would show", async () => {
    const { c } = await setup(["m1", "m2"]);
    mount(c, <ShowHiddenCardsButton sessionId="m1" />);
    plan(c, "m1", [{ text: "a", status: "pending" }]);
    act(() => {
      c.patchMeta("m1", { goal: { objective: "Ship", status: "active", percentComplete: 0 }, goalSeen: true });
      c.setCardHidden("plan:m1", true);
      c.setCardHidden("goal:m2", true);
      c.setCardHidden("tasks:m1", true); // no background task: not named
    });
    expect(screen.getByRole("button").getAttribute("aria-label")).toBe("Show the plan");
    act(() => c.setCardHidden("goal:m1", true));
    expect(screen.getByRole("button").getAttribute("aria-label")).toBe("Show the plan and goal");
    fireEvent.click(screen.getByRole("button"));
    expect(c.state.prefs.hiddenCards).toEqual(["goal:m2"]);
    expect(screen.queryByRole("button")).toBeNull();
  });
});

describe("telemetry pills", () => {
  it("only with telemetry on and once the thread has a turn; one popover at a time", async () => {
    const { c } = await setup();
    mount(c, <ThreadCards sessionId="m1" />);
    expect(screen.queryByRole("button", { name: "Session timing" })).toBeNull();
    act(() => c.setPrefs({ showTelemetry: true }));
    expect(screen.queryByRole("button", { name: "Session timing" })).toBeNull();
    act(() => c.patchFold("m1", (f) => ({ ...f, activeTurnId: "t1", turns: { t1: { turnId: "t1", startedAt: 1 } } })));
    const timing = screen.getByRole("button", { name: "Session timing" });
    expect(timing.textContent).toBe("1 turn · 0 steps");
    expect(screen.getByRole("button", { name: "Session token usage" }).textContent).toBe("0 tok");
    fireEvent.click(timing);
    expect(screen.getByRole("dialog").textContent).toContain("— of model time");
    fireEvent.click(screen.getByRole("button", { name: "Session token usage" }));
    const open = screen.getAllByRole("dialog");
    expect(open).toHaveLength(1);
    expect(open[0].textContent).toContain("Exact counts over every model call in this thread.");
  });
});
