import { describe, expect, it } from "vitest";
import { emptyFold } from "../fold/fold";
import { backgroundTasks, MAX_HIDDEN_CARDS, planCardVisible, planItems, showHiddenLabel, withKey, withoutThreadKeys } from "./cards";

describe("plan", () => {
  const done = planItems([{ text: "a", status: "completed" }, { text: "b", status: "completed" }]);
  it.each([
    ["all done, turn running", done, true, true],
    ["all done, no turn", done, false, false],
    ["one to do", planItems([{ text: "a", status: "weird" }]), false, true],
    ["empty", [], true, false],
  ] as const)("%s", (_l, items, running, visible) => {
    expect(planCardVisible(items, running)).toBe(visible);
  });
  it("unknown statuses mean to do; activeForm is optional", () => {
    expect(planItems([{ text: "x", status: "pending", activeForm: "" }, 3])).toEqual([{ text: "x", status: "todo", activeForm: null }]);
  });
});

describe("card lists", () => {
  it("hiding keeps the newest 300 keys; showing and repeats change nothing else", () => {
    let list: readonly string[] = [];
    for (let i = 0; i < MAX_HIDDEN_CARDS + 5; i++) list = withKey(list, `plan:s${i}`, true, MAX_HIDDEN_CARDS);
    expect(list).toHaveLength(300);
    expect(list[0]).toBe("plan:s5");
    expect(withKey(list, "plan:s9", true, MAX_HIDDEN_CARDS)).toBe(list);
    expect(withKey(list, "plan:s9", false)).not.toContain("plan:s9");
  });

  it("bringing back one thread's cards leaves other threads' alone", () => {
    const list = ["plan:A", "goal:B", "tasks:A", "goal:AA"];
    expect(withoutThreadKeys(list, "A")).toEqual(["goal:B", "goal:AA"]);
    expect(withoutThreadKeys(list, "C")).toBe(list);
  });

  it.each([
    [{ planVisible: true, hasGoal: true, taskCount: 2 }, ["plan:s", "goal:s", "tasks:s"], "Show the plan, goal and background tasks"],
    [{ planVisible: true, hasGoal: false, taskCount: 1 }, ["plan:s", "goal:s", "tasks:s"], "Show the plan and background tasks"],
    [{ planVisible: false, hasGoal: false, taskCount: 1 }, ["plan:s", "tasks:s"], "Show the background tasks"],
    [{ planVisible: true, hasGoal: true, taskCount: 0 }, ["plan:other"], null],
    [{ planVisible: false, hasGoal: false, taskCount: 0 }, ["plan:s"], null],
  ])("%j %j", (facts, hidden, label) => {
    expect(showHiddenLabel("s", { hidden, ...facts })).toBe(label);
  });

  it("background tasks are running background tool calls in transcript order", () => {
    const f = emptyFold();
    const item = (itemId: string, extra: object) => ({ itemId, kind: "toolCall", status: "inProgress", revision: 1, ...extra });
    f.items = { b: item("b", { background: true }), a: item("a", { background: true }), c: item("c", {}), d: item("d", { background: true, status: "completed" }) };
    f.order = ["b", "c", "a", "d"];
    expect(backgroundTasks(f)).toEqual(["b", "a"]);
  });
});
