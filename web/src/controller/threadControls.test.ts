// Approval decisions, automatic approval and question answers, against a fake client.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Transcript } from "../api/types";
import type { ApprovalRequest, UserInputRequest } from "../fold/types";
import { memoryPlatform } from "../store/memoryPlatform";
import { Controller } from "./Controller";
import { FakeApi, failure, session, settle } from "./testing/fakeApi";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T10:00:00.000Z"));
});
afterEach(() => {
  vi.useRealTimers();
});

const choices = [
  { choiceId: "always", label: "Always", decision: "approved", rulePreview: "Bash(ls:*)" },
  { choiceId: "once", label: "Allow", decision: "approved" },
  { choiceId: "no", label: "Deny", decision: "denied", acceptsFeedback: true },
];
const approval = (sessionId: string, approvalId = "ap1", availableChoices: unknown[] = choices): ApprovalRequest => ({
  approvalId,
  sessionId,
  currentRequirementId: "rq1",
  availableChoices,
});
const question: UserInputRequest = { userInputId: "u1", sessionId: "m1", questions: [{ id: "q1", question: "?" }] };

function transcript(sessionId: string, extra: Partial<Transcript> = {}): Transcript {
  return {
    events: [],
    pending: { approvals: [approval(sessionId)], userInputs: [{ ...question, sessionId }] },
    msp: null,
    lastSeq: 0,
    ...extra,
  };
}

async function withThreads(api: FakeApi, ids: string[], extra: (id: string) => Partial<Transcript> = () => ({})): Promise<Controller> {
  api
    .on("listSessions", () => [
      session("m1"),
      session("m2"),
      session("mchat", { mode: "chat", cwd: null }),
      session("codex:c1"),
      session("antigravity:g1"),
    ])
    .on("loadTranscript", (id: string) => transcript(id, extra(id)))
    .on("decideApproval", () => undefined);
  const c = new Controller(api.client, memoryPlatform());
  c.start();
  await settle();
  for (const id of ids) await c.loadThread(id);
  return c;
}

const pending = (c: Controller, id: string) => Object.keys(c.state.threads[id].fold.approvals);
const toasts = (c: Controller) => c.state.toasts.map((t) => [t.tone, t.title, t.detail]);

describe("decide", () => {
  it("removes the card at once, records the choice's decision and sends the requirement", async () => {
    const api = new FakeApi();
    const c = await withThreads(api, ["m1"]);
    const held = api.hold("decideApproval");
    void c.decide(approval("m1"), "no", "use git instead");
    expect(pending(c, "m1")).toEqual([]);
    expect(c.state.threads.m1.fold.resolved.ap1).toEqual({ decision: "denied", resolvedBy: "user" });
    expect(c.state.busy["approval:ap1"]).toBe(true);
    void c.decide(approval("m1"), "once");
    await settle();
    expect(held).toHaveLength(1);
    held[0].resolve(undefined);
    await settle();
    expect(held[0].args).toEqual([{ sessionId: "m1", approvalId: "ap1", requirementId: "rq1", choiceId: "no", feedback: "use git instead" }]);
    expect(c.state.busy).toEqual({});
  });

  it("a choice the request does not offer is neither sent nor recorded", async () => {
    const api = new FakeApi();
    const c = await withThreads(api, ["m1"]);
    await c.decide(approval("m1"), "made-up");
    expect(api.names("decideApproval")).toEqual([]);
    expect(c.state.threads.m1.fold.resolved).toEqual({});
    expect(pending(c, "m1")).toEqual(["ap1"]);
  });

  it.each([
    ["approvalAlreadyResolved", [], []],
    ["approvalNotFound", [], []],
    ["approvalRequirementStale", ["ap1"], [["info", "The request changed", "Review the updated request and decide again."]]],
    [null, ["ap1"], [["error", "Decision not sent", "offline"]]],
  ])("failure %s: pending %j, toasts %j", async (kind, left, expected) => {
    const api = new FakeApi();
    const c = await withThreads(api, ["m1"]);
    api.on("decideApproval", () => Promise.reject(failure("offline", kind, kind === null ? 0 : 409)));
    await c.decide(approval("m1"), "once");
    expect(pending(c, "m1")).toEqual(left);
    expect("ap1" in c.state.threads.m1.fold.resolved).toBe(left.length === 0);
    expect(toasts(c)).toEqual(expected);
    expect(c.state.busy).toEqual({});
  });
});

describe("automatic approval", () => {
  it("a thread switched on allows once, never the rule-adding choice, and never answers questions", async () => {
    const api = new FakeApi();
    const c = await withThreads(api, ["m1", "m2"]);
    c.setThreadBypass("m1", true);
    c.setThreadBypass("m1", true);
    await settle();
    expect(c.state.bypassThreads).toEqual(["m1"]);
    expect(api.callsOf("decideApproval")).toEqual([[expect.objectContaining({ sessionId: "m1", choiceId: "once" })]]);
    expect(c.state.threads.m1.fold.resolved.ap1.resolvedBy).toBe("bypass");
    expect(pending(c, "m2")).toEqual(["ap1"]);
    expect(Object.keys(c.state.threads.m1.fold.userInputs)).toEqual(["u1"]);
    expect(api.names("answerUserInput", "cancelUserInput")).toEqual([]);
  });

  it.each([
    ["another provider", "codex:c1", {}],
    ["another provider", "antigravity:g1", {}],
    ["a general chat", "mchat", {}],
    ["a read-only thread", "m1", { readOnly: true }],
    ["only a rule-adding allow", "m1", { pending: { approvals: [approval("m1", "ap1", [choices[0], choices[2]])], userInputs: [] } }],
  ])("nothing is decided in %s (%s)", async (_label, id, extra) => {
    const api = new FakeApi();
    const c = await withThreads(api, [id], () => extra as Partial<Transcript>);
    c.setBypassAll(true);
    c.setThreadBypass(id, true);
    await settle();
    expect(api.names("decideApproval")).toEqual([]);
    expect(pending(c, id)).toEqual(["ap1"]);
  });

  it.each([
    ["the reloaded lists report it", false],
    ["a status reports it", true],
  ])("after the stream recovers, an approval raised meanwhile in a background thread is allowed when %s", async (_label, byStatus) => {
    const api = new FakeApi();
    const c = await withThreads(api, ["m1", "m2"], () => ({ pending: { approvals: [], userInputs: [] } }));
    c.setBypassAll(true);
    c.openThread("m1");
    await settle();
    api.emit({ type: "hello" });
    api.emit({ type: "connection", state: "lost" });
    // in the gap m2 asks for an approval
    api
      .on("listSessions", () => [session("m1"), session("m2", { live: byStatus ? null : { pendingApprovals: 1 } })])
      .on("loadTranscript", (id: string) => transcript(id, id === "m2" ? {} : { pending: { approvals: [], userInputs: [] } }));
    api.emit({ type: "hello" });
    await settle();
    if (byStatus) {
      expect(c.state.threads.m2.load).toBe("idle");
      api.emit({ type: "session-status", sessionId: "m2", live: { pendingApprovals: 1 } });
      await settle();
    }
    expect(api.callsOf("decideApproval")).toEqual([[expect.objectContaining({ sessionId: "m2", approvalId: "ap1", choiceId: "once" })]]);
    expect(c.state.threads.m2.fold.resolved.ap1?.resolvedBy).toBe("bypass");
  });

  it("a click and the bypass on the same approval send once", async () => {
    const api = new FakeApi();
    const c = await withThreads(api, ["m1"]);
    api.hold("decideApproval");
    void c.decide(approval("m1"), "no");
    c.restoreApproval(approval("m1")); // a late copy of the request while the decision is on its way
    c.setThreadBypass("m1", true);
    await settle();
    expect(api.names("decideApproval")).toHaveLength(1);
  });
});

describe("answers", () => {
  it.each([
    ["answer", (c: Controller, r: UserInputRequest) => c.answer(r, [{ questionId: "q1", freeText: "x" }]), "answerUserInput", ["m1", "u1", [{ questionId: "q1", freeText: "x" }]], "Answer not sent"],
    ["skip", (c: Controller, r: UserInputRequest) => c.skipQuestion(r), "cancelUserInput", ["m1", "u1"], "Could not skip the question"],
    ["clarify", (c: Controller, r: UserInputRequest) => c.clarify(r, "what?"), "clarifyUserInput", ["m1", "u1", "what?"], "Reply not sent"],
  ] as const)("%s: sends once at a time, keeps the card on success, toasts other failures", async (_l, run, method, args, title) => {
    const api = new FakeApi();
    const c = await withThreads(api, ["m1"]);
    const held = api.hold(method);
    void run(c, question);
    void run(c, question);
    await settle();
    expect(held.map((h) => h.args)).toEqual([args]);
    held[0].resolve(undefined);
    await settle();
    expect(Object.keys(c.state.threads.m1.fold.userInputs)).toEqual(["u1"]);
    api.on(method, () => Promise.reject(failure("nope", "other")));
    await run(c, question);
    expect(toasts(c)).toEqual([["error", title, "nope"]]);
    expect(Object.keys(c.state.threads.m1.fold.userInputs)).toEqual(["u1"]);
    expect(c.state.busy).toEqual({});
  });

  it.each(["userInputAlreadySettled", "userInputNotFound"])("%s drops the card without a message", async (kind) => {
    const api = new FakeApi();
    const c = await withThreads(api, ["m1"]);
    api.on("answerUserInput", () => Promise.reject(failure("gone", kind)));
    await c.answer(question, []);
    expect(c.state.threads.m1.fold.userInputs).toEqual({});
    expect(c.state.toasts).toEqual([]);
  });
});
