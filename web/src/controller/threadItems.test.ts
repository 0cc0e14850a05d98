// Task actions and output pages, against a fake client with fake timers.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { memoryPlatform } from "../store/memoryPlatform";
import { Controller } from "./Controller";
import { FakeApi, failure, settle } from "./testing/fakeApi";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

async function ready(api: FakeApi): Promise<Controller> {
  const c = new Controller(api.client, memoryPlatform());
  c.start();
  await settle();
  return c;
}

describe("taskAction", () => {
  it("sends one request while the first is in flight and clears its busy key afterwards", async () => {
    const api = new FakeApi();
    const held = api.hold("task");
    const c = await ready(api);
    const first = c.taskAction("m1", "background", "call-1");
    expect(await c.taskAction("m1", "background", "call-1")).toBe(false);
    expect(c.state.busy["task:m1:call-1"]).toBe(true);
    held[0].resolve(undefined);
    expect(await first).toBe(true);
    expect(api.callsOf("task")).toEqual([["m1", "background", "call-1"]]);
    expect(c.state.busy).toEqual({});
  });

  it.each([
    ["background", "call-1", "Could not move that to the background"],
    ["stop", "call-1", "Could not stop that task"],
    ["stopAll", null, "Could not stop the background tasks"],
  ] as const)("a failed %s shows its toast and returns false", async (action, taskId, title) => {
    const api = new FakeApi();
    api.on("task", () => {
      throw failure("no such task");
    });
    const c = await ready(api);
    expect(await c.taskAction("m1", action, taskId)).toBe(false);
    expect(c.state.toasts.map((t) => [t.title, t.detail])).toEqual([[title, "no such task"]]);
    expect(c.state.busy).toEqual({});
  });
});
