import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { ThreadItem } from "../../fold/types";
import { fakeThreadController, renderWith, threadOf } from "../testing";
import { SubagentRow } from "./SubagentRow";
import { WorkflowCard } from "./WorkflowCard";

afterEach(cleanup);

function withThread(readOnly = false) {
  const c = fakeThreadController();
  c.store.set((s) => ({ ...s, threads: { s1: threadOf([], { readOnly }) } }));
  return c;
}

const subagent = (status: string, patch: Partial<ThreadItem> = {}): ThreadItem => ({
  itemId: "sa",
  kind: "subagent",
  status,
  revision: 1,
  subagentId: "sub-1",
  objective: "Audit the tests",
  ...patch,
});

/** The row's body is built when it first opens. */
const openRow = () => fireEvent.click(screen.getAllByRole("button")[0]);

describe("subagent row", () => {
  it.each([
    ["running", subagent("inProgress"), "Message this subagent", "sendMessage", ["Pause at next step", "Stop"]],
    ["finished", subagent("completed", { usage: { inputTokens: 1200, outputTokens: 300 } }), "Give this subagent a follow-up task", "followupTask", ["Close"]],
  ])("a %s subagent sends the field's text as its action and clears it on success", async (_l, item, field, action, buttons) => {
    const c = withThread();
    renderWith(c, <SubagentRow item={item} sessionId="s1" />);
    openRow();
    const input = screen.getByRole("textbox", { name: field }) as HTMLInputElement;
    for (const b of buttons) expect(screen.getByRole("button", { name: b })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Reopen" })).toBeNull();
    fireEvent.change(input, { target: { value: "  check flaky ones  " } });
    await act(async () => fireEvent.submit(input.form!));
    expect(c.subagentAction).toHaveBeenCalledWith("s1", action, "sub-1", "check flaky ones");
    expect(input.value).toBe("");
  });

  it("shows its token count when finished and no controls in a read-only thread", () => {
    const c = withThread(true);
    renderWith(c, <SubagentRow item={subagent("completed", { usage: { inputTokens: 1200, outputTokens: 300 } })} sessionId="s1" />);
    openRow();
    expect(screen.getByText("1.5k tokens")).toBeTruthy();
    expect(screen.queryByRole("textbox")).toBeNull();
  });

  it("keeps the text when the action fails", async () => {
    const c = withThread();
    c.subagentAction.mockResolvedValueOnce(false);
    renderWith(c, <SubagentRow item={subagent("inProgress")} sessionId="s1" />);
    openRow();
    const input = screen.getByRole("textbox") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "hi" } });
    await act(async () => fireEvent.submit(input.form!));
    expect(input.value).toBe("hi");
  });
});

const threeChildren = (terminals: Array<string | null>): ThreadItem => ({
  itemId: "w1",
  kind: "workflow",
  status: terminals.includes(null) ? "inProgress" : "completed",
  revision: 1,
  workflowRunId: "run-9",
  children: terminals.map((terminal, i) => ({ childId: `agent-${i}`, attempt: i === 2 ? 2 : 1, status: terminal ?? "running", terminal })),
});

describe("workflow card", () => {
  it("counts finished agents, names the failures, and offers retry for the failed one in its details", async () => {
    const c = withThread();
    renderWith(c, <WorkflowCard item={threeChildren(["completed", "completed", "failed"])} sessionId="s1" />);
    const card = screen.getByRole("region", { name: "Workflow" });
    expect(within(card).getByText("3 of 3")).toBeTruthy();
    expect(within(card).getByText("1 of 3 agents did not finish.")).toBeTruthy();
    expect(within(card).getByText("Completed").getAttribute("data-tone")).toBe("failed");
    expect(within(card).queryByRole("button", { name: "Cancel run" })).toBeNull();
    fireEvent.click(within(card).getByRole("button", { name: "Details" }));
    const sheet = await screen.findByRole("dialog");
    expect(within(sheet).getByText("try 2")).toBeTruthy();
    fireEvent.click(within(sheet).getByRole("button", { name: "Retry agent-2" }));
    expect(c.workflowAction).toHaveBeenCalledWith("s1", "retry", "run-9", { childId: "agent-2", attempt: 2 });
    expect(within(sheet).queryByRole("button", { name: /^Skip/ })).toBeNull();
  });

  it("while running offers Cancel run and skip; a read-only thread offers neither", async () => {
    const c = withThread();
    renderWith(c, <WorkflowCard item={threeChildren(["completed", null, null])} sessionId="s1" />);
    fireEvent.click(screen.getByRole("button", { name: "Cancel run" }));
    expect(c.workflowAction).toHaveBeenCalledWith("s1", "cancel", "run-9");
    fireEvent.click(screen.getByRole("button", { name: "Details" }));
    expect(within(await screen.findByRole("dialog")).getAllByRole("button", { name: /^Skip agent-/ })).toHaveLength(2);
    cleanup();
    renderWith(withThread(true), <WorkflowCard item={threeChildren(["completed", null, "failed"])} sessionId="s1" />);
    expect(screen.queryByRole("button", { name: "Cancel run" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Details" }));
    const sheet = await screen.findByRole("dialog");
    expect(within(sheet).queryByRole("button", { name: /^(Skip|Retry) / })).toBeNull();
  });

  it("collapses through the card preference", () => {
    const c = withThread();
    renderWith(c, <WorkflowCard item={threeChildren(["completed"])} sessionId="s1" />);
    const toggle = screen.getByRole("button", { name: /Workflow/ });
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(toggle);
    expect(c.setCardOpen).toHaveBeenCalledWith("workflow:w1", false);
  });
});
