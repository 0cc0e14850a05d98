import { describe, expect, it } from "vitest";
import type { ThreadItem } from "../../fold/types";
import { formatAgentTime, parseWorkflowLaunch, subagentButtons, workflowObjective, workflowTone, workflowView } from "./workflow";

const wf = (patch: Partial<ThreadItem>): ThreadItem => ({ itemId: "w1", kind: "workflow", status: "inProgress", revision: 1, ...patch });
const launch = (record: unknown) => `Started.\n<workflow-launch-reconciled>\n${JSON.stringify(record)}\n</workflow-launch-reconciled>\ntrailer`;

describe("launch record", () => {
  it.each([
    [launch({ call_id: "c1" }), { call_id: "c1" }],
    ['  {"launch_admitted": true}', { launch_admitted: true }],
    ["<workflow-launch-reconciled>not json</workflow-launch-reconciled>", null],
    ["<workflow-launch-reconciled>[1,2]</workflow-launch-reconciled>", null],
    ["plain words", null],
    [null, null],
  ])("%# parses to %o", (message, expected) => {
    expect(parseWorkflowLaunch(message)).toEqual(expected);
  });

  it.each([
    ['{"objective":"  ","goal":"Ship it"}', "Ship it"],
    ['{"args":"{\\"task\\":\\"inner\\"}","objective":"outer"}', "inner"],
    ["{oops", null],
  ])("objective of %s is %s", (args, expected) => {
    expect(workflowObjective(args)).toBe(expected);
  });
});

describe("workflow view", () => {
  const activity = { agents_activity: [{ agent: "a", duration_ms: 1200, tool_calls: 3 }, { agent: "b", tool_calls: 1 }, { agent: "a", duration_ms: 2000, tool_calls: 4 }] };

  it("without children, counts the activity's agents: working while running, then by the run's status", () => {
    const running = workflowView(wf({ message: launch(activity) }), null);
    expect(running.agents.map((a) => [a.id, a.terminal])).toEqual([
      ["a", null],
      ["b", null],
    ]);
    expect([running.used, running.working, running.toolCalls, running.longestMs, running.agentMs]).toEqual([2, 2, 5, 2000, 2000]);
    const done = workflowView(wf({ status: "completed", message: launch(activity) }), null);
    expect([done.done, done.failed, workflowTone(done)]).toEqual([2, 0, "done"]);
    const failed = workflowView(wf({ status: "failed", message: launch(activity) }), null);
    expect([failed.done, failed.failed, workflowTone(failed)]).toEqual([0, 2, "failed"]);
  });

  it("with children, follows them; one failed child makes the run failed-toned", () => {
    const view = workflowView(
      wf({
        status: "completed",
        workflowRunId: "r1",
        children: [
          { childId: "a", attempt: 1, status: "done", terminal: "completed", durationMs: 500 },
          { childId: "b", attempt: 2, status: "failed", terminal: "failed" },
          { childId: "c", attempt: 1, status: " ", terminal: "completed" },
        ],
        message: launch({ ...activity, latest_failure: "  ", final_summary: { summary: "All good", status: "partial_success" } }),
        failureReason: "b crashed",
      }),
      null,
    );
    expect([view.used, view.done, view.failed, workflowTone(view)]).toEqual([3, 2, 1, "failed"]);
    expect(view.agents[1]).toMatchObject({ id: "b", attempt: 2, durationMs: null, toolCalls: 1 });
    expect(view.agents[0].toolCalls).toBe(4);
    expect(view.agents[2].status).toBeNull();
    expect([view.failure, view.summary, view.summaryStatus]).toEqual(["b crashed", "All good", "partial_success"]);
  });

  it("a missing or broken record leaves the label and the children", () => {
    const view = workflowView(wf({ message: "{broken", fallbackText: "Nightly checks", children: [{ childId: "x", attempt: 1 }] }), null);
    expect([view.label, view.objective, view.toolCalls, view.summary, view.admitted]).toEqual(["Nightly checks", null, null, null, false]);
    expect(view.agents.map((a) => a.id)).toEqual(["x"]);
  });

  it("finds the objective in the launching tool call", () => {
    const fold = {
      order: ["t0", "t1"],
      items: {
        t0: { itemId: "t0", kind: "toolCall", status: "completed", revision: 1, callId: "c1" },
        t1: { itemId: "t1", kind: "toolCall", status: "completed", revision: 1, callId: "c1", args: '{"objective":"Refactor the parser"}' },
      },
    };
    expect(workflowView(wf({ message: launch({ call_id: "c1" }) }), fold).objective).toBe("Refactor the parser");
  });

  it.each([
    [null, "Not known"],
    [Number.NaN, "0s"],
    [65_000, "1m 5s"],
  ])("agent time %s reads %s", (ms, text) => {
    expect(formatAgentTime(ms)).toBe(text);
  });
});

describe("subagent buttons", () => {
  const sub = (status: string, controlStatus?: string): ThreadItem => ({ itemId: "s", kind: "subagent", status, revision: 1, controlStatus });
  it.each([
    [sub("inProgress"), ["interrupt", "stop"]],
    [sub("completed", "resultReady"), ["readResult", "close"]],
    [sub("completed", "recoveryPending"), ["resume", "close"]],
    [sub("failed"), ["reopen", "close"]],
    [sub("completed", "closed"), ["reopen"]],
    [sub("completed", "closing"), []],
    [sub("failed", "closing"), ["reopen"]],
    [sub("completed", "starting"), ["interrupt", "stop"]],
  ])("%# offers %o", (item, actions) => {
    expect(subagentButtons(item).map((b) => b.action)).toEqual(actions);
  });
});
