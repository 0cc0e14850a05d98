// Renders thread views against a real store and a controller made of the given operations.

import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { defaultPreferences } from "../../prefs/prefs";
import { ControllerProvider } from "../../store/react";
import { initialAppState, type AppState } from "../../store/state";
import { Store } from "../../store/store";
import { TooltipProvider } from "../../ui";

export function renderWithController(ui: ReactElement, ops: Record<string, unknown> = {}, patch: Partial<AppState> = {}) {
  const store = new Store<AppState>({ ...initialAppState(defaultPreferences("2026-01-01T00:00:00.000Z")), ...patch });
  const controller = { store, get state() { return store.get(); }, ...ops };
  const wrap = (node: ReactElement) => (
    <ControllerProvider controller={controller}>
      <TooltipProvider>{node}</TooltipProvider>
    </ControllerProvider>
  );
  const view = render(wrap(ui));
  return { ...view, rerender: (node: ReactElement) => view.rerender(wrap(node)), store, controller };
}

/** jsdom lacks what Radix's popper measures with. */
export function installLayoutStubs(): void {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
}
