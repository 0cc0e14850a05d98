// An in-memory controller for tests and the visual harness: the real store and preference
// operations, with every call recorded.

import { defaultPreferences } from "../../prefs/prefs";
import type { CodeTheme, PreferencePatch } from "../../prefs/prefs";
import type { Route } from "../../store/routes";
import { initialAppState } from "../../store/state";
import type { AppState } from "../../store/state";
import { Store } from "../../store/store";
import type { AppController, Theme } from "../controllerApi";
import * as ops from "../viewOps";

export interface FakeController extends AppController {
  calls: string[];
  starts: number;
  stops: number;
  /** Applied with the current state, like the controller's own updates. */
  update(change: (state: AppState) => AppState): void;
}

export function fakeController(patch: Partial<AppState> = {}): FakeController {
  const base = initialAppState(defaultPreferences("2026-01-01T00:00:00.000Z"));
  const store = new Store<AppState>({ ...base, ...patch });
  const calls: string[] = [];
  const navigate = (route: Route) => store.set((s) => ({ ...s, route }));

  const controller: FakeController = {
    calls,
    starts: 0,
    stops: 0,
    store,
    get state() {
      return store.get();
    },
    update: (change) => store.set(change),
    start() {
      controller.starts++;
      calls.push("start");
      let stopped = false;
      return () => {
        if (stopped) return;
        stopped = true;
        controller.stops++;
        calls.push("stop");
      };
    },
    retryBoot() {
      calls.push("retryBoot");
    },
    setPrefs(prefsPatch: PreferencePatch) {
      calls.push(`setPrefs:${JSON.stringify(prefsPatch)}`);
      store.set((s) => ({ ...s, prefs: { ...s.prefs, ...prefsPatch } }));
    },
    setTheme: (theme: Theme) => ops.setTheme(controller, theme),
    setCodeTheme: (theme: CodeTheme) => ops.setCodeTheme(controller, theme),
    setZoom: (factor: number) => ops.setZoom(controller, factor),
    zoomIn: () => ops.zoomIn(controller),
    zoomOut: () => ops.zoomOut(controller),
    resetZoom: () => ops.resetZoom(controller),
    toggleSidebar: () => ops.toggleSidebar(controller),
    setPaletteOpen(open: boolean) {
      calls.push(`setPaletteOpen:${open}`);
      store.set((s) => (s.paletteOpen === open ? s : { ...s, paletteOpen: open }));
    },
    newChat() {
      calls.push("newChat");
      navigate({ kind: "chat" });
    },
    openThread(sessionId: string) {
      calls.push(`openThread:${sessionId}`);
      navigate({ kind: "thread", sessionId });
    },
    toggleFiles(open?: boolean) {
      calls.push(`toggleFiles:${open ?? ""}`);
      store.set((s) => ({ ...s, prefs: { ...s.prefs, filesOpen: open ?? !s.prefs.filesOpen } }));
    },
  };
  return controller;
}
