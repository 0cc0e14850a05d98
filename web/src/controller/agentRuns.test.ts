import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { memoryPlatform } from "../store/memoryPlatform";
import { Controller } from "./Controller";
import { FakeApi, failure, session, settle } from "./testing/fakeApi";

async function ready(api: FakeApi): Promise<Controller> {
  api.on("listSessions", () => [session("m1")]);
  const c = new Controller(api.client, memoryPlatform());
  c.start();
  await settle();
  return c;
}

const toasts = (c: Controller) => c.state.toasts.map((t) => [t.tone, t.title, t.detail]);

describe("subagent and workflow actions", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("sends one request per busy key: a second press while the first is out returns false", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    const held = api.hold("workflow");
    const first = c.workflowAction("m1", "skip", "run-1", { childId: "a", attempt: 2 });
    const second = await c.workflowAction("m1", "skip", "run-1", { childId: "a", attempt: 2 });
    expect(second).toBe(false);
    expect(c.state.busy["workflow:m1:run-1:a"]).toBe(true);
    // another agent of the same run has its own key
    void c.workflowAction("m1", "skip", "run-1", { childId: "b", attempt: 1 });
    await settle();
    expect(api.callsOf("workflow")).toEqual([
      ["m1", "skip", "run-1", { childId: "a", attempt: 2 }],
      ["m1", "skip", "run-1", { childId: "b", attempt: 1 }],
    ]);
    held[0].resolve(undefined);
    expect(await first).toBe(true);
    expect(c.state.busy["workflow:m1:run-1:a"]).toBeUndefined();
  });

  it("cancels a run under its run key, without a child", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("workflow", () => undefined);
    expect(await c.workflowAction("m1", "cancel", "run-1")).toBe(true);
    expect(api.callsOf("workflow")).toEqual([["m1", "cancel", "run-1", {}]]);
  });

  it.each([
    ["stale_attempt", ["info", "That agent already moved on", "Try again once the card updates."]],
    ["bad_request", ["error", "The workflow did not take that", "nope"]],
  ] as const)("a %s refusal shows its toast and clears the key", async (kind, toast) => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("workflow", () => {
      throw failure("nope", kind);
    });
    expect(await c.workflowAction("m1", "retry", "run-1", { childId: "a", attempt: 1 })).toBe(false);
    expect(toasts(c)).toEqual([toast]);
    expect(c.state.busy).toEqual({});
  });

  it("a subagent message goes as the body; a failure toasts with the server's message", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("subagent", () => undefined);
    expect(await c.subagentAction("m1", "sendMessage", "sub-1", "look at tests")).toBe(true);
    expect(await c.subagentAction("m1", "stop", "sub-1")).toBe(true);
    expect(api.callsOf("subagent")).toEqual([
      ["m1", "sendMessage", "sub-1", { body: "look at tests" }],
      ["m1", "stop", "sub-1", {}],
    ]);
    api.on("subagent", () => {
      throw failure("gone");
    });
    expect(await c.subagentAction("m1", "close", "sub-1")).toBe(false);
    expect(toasts(c)).toEqual([["error", "The subagent did not take that", "gone"]]);
  });
});
