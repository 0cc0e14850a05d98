import { act, cleanup, render, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ApiClient } from "../api/client";
import type { Project, Session, StreamMessage } from "../api/types";
import { emptyFold } from "../fold/fold";
import { ControllerCore } from "./controllerCore";
import { memoryPlatform, type MemoryPlatform } from "./memoryPlatform";
import { ControllerProvider, shallowEqual, useController, useNow, useStore, useStoreOf } from "./react";
import type { Route } from "./routes";
import { emptyThreadState, type AppState } from "./state";
import { Store } from "./store";

afterEach(cleanup);

describe("Store", () => {
  it("notifies only for a new state; a listener may unsubscribe while called", () => {
    const store = new Store({ n: 0 });
    const calls: string[] = [];
    const offA = store.subscribe(() => {
      calls.push("a");
      offA();
    });
    store.subscribe(() => calls.push("b"));
    store.set((s) => s);
    expect(calls).toEqual([]);
    store.set((s) => ({ n: s.n + 1 }));
    store.set((s) => ({ n: s.n + 1 }));
    expect(calls).toEqual(["a", "b", "b"]);
    expect(store.get().n).toBe(2);
  });
});

describe("shallowEqual", () => {
  const o = { x: 1 };
  it.each([
    [1, 1, true],
    [[o, 2], [o, 2], true],
    [{ a: o }, { a: o }, true],
    [{ a: o }, { a: { x: 1 } }, false],
    [[1], { 0: 1 }, false],
    [{ a: 1 }, { a: 1, b: 2 }, false],
    [{ a: undefined }, { b: undefined }, false],
    [null, {}, false],
    [NaN, NaN, true],
  ])("shallowEqual(%j, %j) = %s", (a, b, expected) => {
    expect(shallowEqual(a, b)).toBe(expected);
  });
});

describe("useStore", () => {
  it("with shallowEqual keeps the same list while its members are unchanged", () => {
    const store = new Store({ items: [{ id: 1 }, { id: 2 }], other: 0 });
    const selector = (s: typeof store extends Store<infer S> ? S : never) => s.items.filter((i) => i.id > 0);
    let renders = 0;
    const { result } = renderHook(() => {
      renders++;
      return useStoreOf(store, selector, shallowEqual);
    });
    const first = result.current;
    act(() => store.set((s) => ({ ...s, other: 1 })));
    expect(result.current).toBe(first);
    expect(renders).toBe(1);
    act(() => store.set((s) => ({ ...s, items: [...s.items, { id: 3 }] })));
    expect(result.current).not.toBe(first);
    expect(result.current).toHaveLength(3);
  });

  it("does not call the selector again while state and selector are unchanged", () => {
    const store = new Store({ n: 1 });
    const selector = vi.fn((s: { n: number }) => s.n * 2);
    const { result, rerender } = renderHook(() => useStoreOf(store, selector));
    const callsAfterMount = selector.mock.calls.length;
    rerender();
    rerender();
    expect(selector.mock.calls.length).toBe(callsAfterMount);
    act(() => store.set(() => ({ n: 5 })));
    expect(result.current).toBe(10);
  });

  it("useController outside its provider throws the fixed message", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const quiet = (e: ErrorEvent) => e.preventDefault();
    window.addEventListener("error", quiet);
    try {
      expect(() => renderHook(() => useController())).toThrow("Varquel: useController outside of <ControllerProvider>.");
    } finally {
      window.removeEventListener("error", quiet);
    }
  });

  it("useStore reads the provided controller's store", () => {
    const store = new Store<AppState>(testState());
    function View() {
      return <span>{useStore((s) => s.boot)}</span>;
    }
    const { container } = render(
      <ControllerProvider controller={{ store }}>
        <View />
      </ControllerProvider>,
    );
    expect(container.textContent).toBe("loading");
  });
});

describe("useNow", () => {
  beforeEach(() => vi.useFakeTimers({ now: 1000 }));
  afterEach(() => vi.useRealTimers());

  it("ticks while enabled and stops when disabled", () => {
    const { result, rerender } = renderHook(({ on }) => useNow(1000, on), { initialProps: { on: true } });
    expect(result.current).toBe(1000);
    act(() => vi.advanceTimersByTime(3000));
    expect(result.current).toBe(4000);
    rerender({ on: false });
    act(() => vi.advanceTimersByTime(5000));
    expect(result.current).toBe(4000);
  });
});

// ---------------------------------------------------------------------------------------------

function testState(): AppState {
  return new TestController(memoryPlatform()).state;
}

class TestController extends ControllerCore {
  loads: string[] = [];
  modelReloads = 0;
  titleLoads = 0;
  boots = 0;
  handlers = new Set<(m: StreamMessage) => void>();

  constructor(platform: MemoryPlatform) {
    const client = {
      subscribe: (h: (m: StreamMessage) => void) => {
        this.handlers.add(h);
        return () => this.handlers.delete(h);
      },
    } as unknown as ApiClient;
    super(client, platform);
  }
  async boot() {
    this.boots++;
  }
  async loadThread(id: string) {
    this.loads.push(id);
  }
  onEvent() {}
  reloadModels() {
    this.modelReloads++;
  }
  loadTitleSettings() {
    this.titleLoads++;
  }
}

const session = (sessionId: string, mode = "project"): Session => ({ sessionId, cwd: "/p", title: "t", mode, createdAt: "" });
const project = (cwd: string): Project => ({ cwd, displayName: cwd, pinned: false });

describe("ControllerCore", () => {
  let platform: MemoryPlatform;
  let c: TestController;
  beforeEach(() => {
    vi.useFakeTimers({ now: Date.parse("2026-04-01T00:00:00.000Z") });
    platform = memoryPlatform({ prefs: { theme: "dark", sidebarWidth: 10 } });
    c = new TestController(platform);
  });
  afterEach(() => vi.useRealTimers());

  it("starts from the sanitised stored preferences with a baseline of now", () => {
    expect(c.state.prefs).toMatchObject({ theme: "dark", sidebarWidth: 284, baseline: "2026-04-01T00:00:00.000Z" });
  });

  describe("toasts", () => {
    it("a sixth toast leaves the newest four", () => {
      for (let i = 1; i <= 6; i++) c.toast("info", `t${i}`);
      expect(c.state.toasts.map((t) => t.title)).toEqual(["t3", "t4", "t5", "t6"]);
      expect(c.state.toasts.map((t) => t.id)).toEqual([3, 4, 5, 6]);
    });

    it.each([
      ["info", 5000],
      ["success", 4000],
      ["error", 9000],
    ] as const)("a %s toast lasts %i ms", (tone, ms) => {
      c.toast(tone, "x", "detail");
      expect(c.state.toasts[0]).toMatchObject({ tone, title: "x", detail: "detail" });
      vi.advanceTimersByTime(ms - 1);
      expect(c.state.toasts).toHaveLength(1);
      vi.advanceTimersByTime(1);
      expect(c.state.toasts).toHaveLength(0);
    });

    it("a toast dismissed by hand leaves the state unchanged when its timer fires", () => {
      const id = c.toast("info", "x");
      c.dismissToast(id);
      const state = c.state;
      vi.advanceTimersByTime(5000);
      expect(c.state).toBe(state);
    });
  });

  it("setBusy of a key already in that state changes nothing and notifies nobody", () => {
    const listener = vi.fn();
    c.store.subscribe(listener);
    const state = c.state;
    c.setBusy("stop:s", false);
    expect(c.state).toBe(state);
    c.setBusy("stop:s", true);
    c.setBusy("stop:s", true);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(c.state.busy).toEqual({ "stop:s": true });
    c.setBusy("stop:s", false);
    expect(c.state.busy).toEqual({});
  });

  it("patchFold does nothing without a thread or when the fold comes back unchanged", () => {
    const state = c.state;
    c.patchFold("s", (f) => ({ ...f, closed: true }));
    expect(c.state).toBe(state);
    c.setThread("s", emptyThreadState());
    const withThread = c.state;
    c.patchFold("s", (f) => f);
    expect(c.state).toBe(withThread);
    c.patchMeta("s", { branch: "main" });
    expect(c.state.threads.s.fold.meta.branch).toBe("main");
    expect(withThread.threads.s.fold.meta.branch).toBeNull();
  });

  describe("routes", () => {
    const loaded = (sessions: Session[], projects: Project[] = []) =>
      c.update((s) => ({
        ...s,
        sessionsLoaded: true,
        projects,
        sessions: Object.fromEntries(sessions.map((x) => [x.sessionId, x])),
      }));

    it("thread, usage, settings, goBack returns to the thread", () => {
      loaded([session("s1")]);
      c.openThread("s1");
      c.navigate({ kind: "usage" });
      c.navigate({ kind: "settings" });
      c.goBack();
      expect(c.state.route).toEqual({ kind: "thread", sessionId: "s1" });
      expect(platform.hash).toBe("#/t/s1");
    });

    it("usage then home clears the remembered route", () => {
      c.navigate({ kind: "chat" });
      c.navigate({ kind: "usage" });
      c.navigate({ kind: "home" });
      c.goBack();
      expect(c.state.route).toEqual({ kind: "home" });
    });

    it("an unknown thread after the lists loaded shows home and writes no thread hash", () => {
      loaded([]);
      c.openThread("gone");
      expect(c.state.route).toEqual({ kind: "home" });
      expect(platform.written).toEqual([]);
      expect(c.loads).toEqual([]);
    });

    it("before the lists loaded the thread route stands and the thread loads", () => {
      c.openThread("s9");
      expect(c.state.route).toEqual({ kind: "thread", sessionId: "s9" });
      expect(platform.written).toEqual(["#/t/s9"]);
      expect(c.loads).toEqual(["s9"]);
      expect(c.state.prefs.lastSeen.s9).toBe("2026-04-01T00:00:00.000Z");
    });

    it.each([
      ["no state", undefined, true],
      ["idle", { load: "idle" }, true],
      ["error", { load: "error" }, true],
      ["ready", { load: "ready" }, false],
      ["loading", { load: "loading" }, false],
      ["ready but closed", { load: "ready", fold: { ...emptyFold(), closed: true } }, true],
    ] as const)("opening a thread with %s loads it: %s", (_n, patch, loads) => {
      if (patch) c.setThread("s", { ...emptyThreadState(), ...patch });
      c.openThread("s");
      expect(c.loads).toEqual(loads ? ["s"] : []);
    });

    it("a new-thread route remembers its folder when it is a project; settings loads title settings once", () => {
      c.navigate({ kind: "new", cwd: "/p" });
      expect(c.state.prefs.lastProject).toBeNull();
      loaded([], [project("/p")]);
      c.navigate({ kind: "new", cwd: "/p" });
      expect(c.state.prefs.lastProject).toBe("/p");
      c.navigate({ kind: "settings" });
      c.update((s) => ({ ...s, titleSettings: { enabled: true, modelId: null } }));
      c.navigate({ kind: "usage" });
      c.navigate({ kind: "settings" });
      expect(c.titleLoads).toBe(1);
      expect(c.modelReloads).toBe(2);
    });

    it("newThread with a remembered project that was removed opens the first project", () => {
      loaded([], [project("/a"), project("/b")]);
      c.setPrefs({ lastProject: "/removed" });
      c.newThread();
      expect(c.state.route).toEqual({ kind: "new", cwd: "/a" });
      c.newThread("/b");
      expect(c.state.route).toEqual({ kind: "new", cwd: "/b" });
      loaded([], []);
      c.newThread();
      expect(c.state.route).toEqual({ kind: "new", cwd: null });
    });

    it("isGeneralChat", () => {
      loaded([session("p1"), session("c1", "chat"), session("i1", "image")]);
      expect(c.isGeneralChat("c1")).toBe(true);
      expect(c.isGeneralChat("i1")).toBe(true);
      expect(c.isGeneralChat("p1")).toBe(false);
      expect(c.isGeneralChat("unknown")).toBe(false);
      const cases: Array<[Route, boolean]> = [
        [{ kind: "home" }, true],
        [{ kind: "chat" }, true],
        [{ kind: "new", cwd: null }, false],
        [{ kind: "thread", sessionId: "c1" }, true],
        [{ kind: "thread", sessionId: "p1" }, false],
      ];
      for (const [route, expected] of cases) {
        c.update((s) => ({ ...s, route }));
        expect(c.isGeneralChat(), JSON.stringify(route)).toBe(expected);
      }
    });

    it("start follows typed hashes without writing them, ignores its own, and stops cleanly", () => {
      const stop = c.start();
      expect(c.boots).toBe(1);
      expect(c.handlers.size).toBe(1);
      platform.userNavigates("#/usage");
      expect(c.state.route).toEqual({ kind: "usage" });
      expect(platform.written).toEqual([]);
      c.navigate({ kind: "chat" });
      const state = c.state;
      platform.userNavigates("#/chat");
      expect(c.state).toBe(state);
      platform.userNavigates("#/t/%E0%A4%A");
      expect(c.state.route).toEqual({ kind: "home" });
      stop();
      expect(c.handlers.size).toBe(0);
      platform.userNavigates("#/settings");
      expect(c.state.route).toEqual({ kind: "home" });
    });
  });
});
