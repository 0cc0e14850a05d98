import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Controller } from "../controller";
import type { ApprovalRequest } from "../fold/types";
import { FakeApi, failure, mount, readyController, settle, ThreadCards } from "./testing";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const choices = [
  { choiceId: "once", label: "Allow once", decision: "approved" },
  { choiceId: "always", label: "Always allow", decision: "approved", rulePreview: "Bash(rm:*)" },
  { choiceId: "no", label: "Deny", decision: "denied", acceptsFeedback: true },
];
const request = (approvalId: string, extra: Partial<ApprovalRequest> = {}): ApprovalRequest => ({
  approvalId,
  sessionId: "m1",
  currentRequirementId: `rq-${approvalId}`,
  availableChoices: choices,
  subject: { kind: "shell", command: "rm -rf build" },
  ...extra,
});

async function setup(approvals: ApprovalRequest[], sessionId = "m1", userInputs: Record<string, unknown>[] = []) {
  const api = new FakeApi().on("decideApproval", () => undefined);
  const c = await readyController(api, { [sessionId]: { pending: { approvals, userInputs } } });
  mount(c, <ThreadCards sessionId={sessionId} />);
  return { api, c };
}

const key = (k: string, target: EventTarget = window, extra: KeyboardEventInit = {}) => {
  act(() => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...extra }));
  });
};
const decided = (api: FakeApi) => api.callsOf("decideApproval").map(([d]) => (d as { choiceId: string }).choiceId);

describe("ApprovalCard", () => {
  it("shows the subject, the notice and one button per choice, the rule one with its tooltip text", async () => {
    await setup([request("a1", { protectedWrite: true, subject: { kind: "shell", command: "rm -rf build", stages: [{ argv: ["a"] }, { argv: ["b"] }] } })]);
    const card = screen.getByRole("region", { name: "Approval needed" });
    expect(card.textContent).toContain("Muse wants to run a shell command");
    expect(card.textContent).toContain("This touches a protected path. Part of a 2-step command. Nothing runs until you decide.");
    expect(screen.getByText("rm -rf build").tagName).toBe("PRE");
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual([
      "Allow once",
      "Always allow",
      "Deny",
      "Stop asking in this thread",
    ]);
  });

  it.each([
    [{ kind: "fileAccess", access: "write", path: "/srv/app/.env" }, "Muse wants to write to a file", "/srv/app/.env"],
    [{ kind: "network", host: "example.org" }, "Muse wants to connect to the network", "example.org"],
    [{ kind: "process", command: "node server.js" }, "Muse wants to start a process", "node server.js"],
    [{ kind: "tool", toolName: "WebFetch" }, "Muse wants to use the web fetch tool", null],
    [{ kind: "mcpCall", target: "db" }, "Muse wants to allow mcp call", "db"],
  ])("subject %j", async (subject, heading, detail) => {
    await setup([request("a1", { subject })]);
    expect(screen.getByRole("heading").textContent).toBe(heading);
    if (detail === null) expect(document.querySelector("pre")).toBeNull();
    else expect(screen.getByText(detail).tagName).toBe("PRE");
  });

  it("without choices: the terminal note, no buttons and no offer to stop asking", async () => {
    await setup([request("a1", { availableChoices: undefined })]);
    expect(screen.getByText("No choices were offered. Decide in the Muse terminal.")).toBeTruthy();
    expect(screen.queryAllByRole("button")).toEqual([]);
  });

  it("a choice with feedback opens its form; Back returns; submitting sends the trimmed text, blank as null", async () => {
    const { api } = await setup([request("a1"), request("a2")]);
    const [first] = screen.getAllByRole("region", { name: "Approval needed" });
    fireEvent.click(first.querySelector("[data-choice-id=no]")!);
    const field = screen.getByLabelText("Tell Muse what to do instead (optional)");
    expect(field.id).toBe("fb-a1");
    expect(document.activeElement).toBe(field);
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(screen.queryByLabelText("Tell Muse what to do instead (optional)")).toBeNull();
    fireEvent.click(first.querySelector("[data-choice-id=no]")!);
    fireEvent.change(screen.getByLabelText("Tell Muse what to do instead (optional)"), { target: { value: "  use git clean  " } });
    const submit = () => fireEvent.click(document.querySelector("form button[type=submit]")!);
    submit();
    await settle();
    expect(api.callsOf("decideApproval")[0][0]).toMatchObject({ approvalId: "a1", choiceId: "no", feedback: "use git clean" });
    const [second] = screen.getAllByRole("region", { name: "Approval needed" });
    fireEvent.click(second.querySelector("[data-choice-id=no]")!);
    submit();
    await settle();
    expect(api.callsOf("decideApproval")[1][0]).toMatchObject({ approvalId: "a2", feedback: null });
  });

  it("keys reach the primary card only, never from a text field or an open menu, never with a modifier", async () => {
    const { api } = await setup([request("a1"), request("a2")], "m1", [
      { userInputId: "u1", sessionId: "m1", questions: [{ id: "q", question: "Pick", options: [{ label: "x" }] }] },
    ]);
    const field = document.createElement("textarea");
    document.body.append(field);
    field.focus();
    key("a", field);
    key("1", field);
    key("a", window, { ctrlKey: true });
    expect(decided(api)).toEqual([]);
    field.remove();
    const menu = document.createElement("div");
    menu.setAttribute("role", "menu");
    const item = document.createElement("button");
    menu.append(item);
    document.body.append(menu);
    item.focus();
    key("a", item);
    expect(decided(api)).toEqual([]);
    menu.remove();
    key("1");
    await settle();
    expect(api.callsOf("decideApproval").map(([d]) => (d as { approvalId: string }).approvalId)).toEqual(["a1"]);
    // the question card with a pending approval takes no digits
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(screen.getByRole("radio", { name: "x" }).getAttribute("aria-checked")).toBe("false");
    expect(api.names("answerUserInput")).toEqual([]);
  });

  it("A allows, R opens the refusal's feedback form, a digit on a rule choice needs that choice focused", async () => {
    const { api } = await setup([request("a1")]);
    key("2");
    await settle();
    expect(decided(api)).toEqual([]);
    key("r");
    expect(screen.getByLabelText("Tell Muse what to do instead (optional)")).toBeTruthy();
    key("a"); // the form is open, and its field has the focus
    await settle();
    expect(decided(api)).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    const always = screen.getByRole("button", { name: "Always allow" });
    always.focus();
    key("2");
    await settle();
    expect(decided(api)).toEqual(["always"]);
  });

  it("pressing A when every choice refuses takes the first; R with only allowing choices does nothing", async () => {
    const refusing = [
      { choiceId: "skip", label: "Skip", decision: "denied" },
      { choiceId: "abort", label: "Abort", decision: "abort" },
    ];
    const { api } = await setup([request("a1", { availableChoices: refusing })]);
    key("a");
    await settle();
    expect(decided(api)).toEqual(["skip"]);
    cleanup();
    const second = await setup([request("b1", { availableChoices: [choices[0]] })]);
    key("r");
    await settle();
    expect(decided(second.api)).toEqual([]);
  });

  it.each([
    ["approvalRequirementStale", "The request changed"],
    [null, "Decision not sent"],
  ])("a failed decision (%s) brings the card back with its buttons enabled", async (kind, title) => {
    const { api, c } = await setup([request("a1")]);
    const held = api.hold("decideApproval");
    fireEvent.click(screen.getByRole("button", { name: "Allow once" }));
    expect(screen.queryByRole("region", { name: "Approval needed" })).toBeNull();
    await settle();
    await act(async () => {
      held[0].reject(failure("offline", kind));
      await settle();
    });
    const button = screen.getByRole("button", { name: "Allow once" }) as HTMLButtonElement;
    expect(button.disabled).toBe(false);
    expect(c.state.toasts.at(-1)?.title).toBe(title);
  });

  it("a decision already made elsewhere leaves the card gone without a message", async () => {
    const { api, c } = await setup([request("a1")]);
    api.on("decideApproval", () => Promise.reject(failure("gone", "approvalAlreadyResolved")));
    fireEvent.click(screen.getByRole("button", { name: "Allow once" }));
    await act(settle);
    expect(screen.queryByRole("region", { name: "Approval needed" })).toBeNull();
    expect(c.state.toasts).toEqual([]);
  });
});

describe("stop asking in this thread", () => {
  it("asks once, then answers this thread's approvals and says so until asked to stop", async () => {
    const { api, c } = await setup([request("a1")]);
    fireEvent.click(screen.getByRole("button", { name: "Stop asking in this thread" }));
    expect(decided(api)).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Keep asking" }));
    expect(c.state.bypassThreads).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Stop asking in this thread" }));
    fireEvent.click(screen.getByRole("button", { name: "Allow everything" }));
    await act(settle);
    expect(decided(api)).toEqual(["once"]);
    expect(screen.getByRole("status").textContent).toContain("Answering this thread's approvals for you");
    fireEvent.click(screen.getByRole("button", { name: "Ask again" }));
    expect(c.state.bypassThreads).toEqual([]);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it.each([
    ["a thread of another provider", "codex:c1"],
    ["a general chat", "mchat"],
  ])("is not offered in %s", async (_label, id) => {
    await setup([request("a1", { sessionId: id })], id);
    expect(screen.getByRole("button", { name: "Allow once" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Stop asking in this thread" })).toBeNull();
  });

  it("is not offered in a read-only thread, nor while every thread is answered", async () => {
    const api = new FakeApi();
    const c: Controller = await readyController(api, { m1: { readOnly: true, pending: { approvals: [request("a1")], userInputs: [] } } });
    mount(c, <ThreadCards sessionId="m1" />);
    expect(screen.getByRole("region", { name: "Open in another Muse session" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Stop asking in this thread" })).toBeNull();
    cleanup();
    const other = await setup([request("a1", { availableChoices: [choices[1]] })]);
    other.c.setBypassAll(true);
    await act(settle);
    expect(screen.queryByRole("button", { name: "Stop asking in this thread" })).toBeNull();
    expect(screen.getByRole("status").textContent).toContain("every Muse thread");
  });
});
