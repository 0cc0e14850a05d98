// Refreshing the thread lists from the agents: the toast tells what happened to the reload too.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { memoryPlatform } from "../store/memoryPlatform";
import type { Route } from "../store/routes";
import { Controller } from "./Controller";
import { FakeApi, failure, session, settle } from "./testing/fakeApi";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const toasts = (c: Controller) => c.state.toasts.map((t) => [t.tone, t.title, t.detail ?? null]);

describe("discoverAll", () => {
  it.each<[string, { discover?: boolean; reload?: boolean }, Route | null, Array<[string, string, string | null]>]>([
    ["both steps work", {}, null, [["success", "Threads refreshed", null]]],
    ["the list reload fails", { reload: true }, null, [["error", "Could not refresh threads from Muse", "lists down"]]],
    ["the discovery fails", { discover: true }, null, [["error", "Could not refresh threads from Muse", "no discovery"]]],
    ["the reload fails on a Codex thread", { reload: true }, { kind: "thread", sessionId: "codex:t1" }, [["error", "Could not refresh threads from Codex", "lists down"]]],
  ])("%s", async (_label, fails, route, expected) => {
    let lists = 0;
    const api = new FakeApi()
      .on("listProjects", () => [])
      .on("listSessions", () => {
        lists += 1;
        // the boot's own load works; the one after the discovery may not
        if (lists > 1 && fails.reload) return Promise.reject(failure("lists down", null, 500));
        return [session("codex:t1", { cwd: null, mode: "chat" })];
      })
      .on("loadTranscript", () => ({ events: [] }))
      .on("discover", () => (fails.discover ? Promise.reject(failure("no discovery", null, 500)) : undefined));
    const c = new Controller(api.client, memoryPlatform());
    c.start();
    await settle();
    if (route) c.navigate(route);
    await settle();
    await c.discoverAll();
    expect(toasts(c)).toEqual(expected);
    expect(c.state.discovering).toBe(false);
    // a failed reload leaves the refresh free for the next call
    if (fails.reload) {
      await c.discoverAll();
      expect(lists).toBe(3);
    }
  });
});
