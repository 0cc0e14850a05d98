// What the app root, its screens and the shortcuts need from the controller. The controller in
// src/controller/ implements this; tests use a small fake that does too.

import type { CodeTheme, PreferencePatch, Preferences } from "../prefs/prefs";
import type { AppState } from "../store/state";
import type { Store } from "../store/store";

export type Theme = Preferences["theme"];

/** Everything that owns preferences: the controller, or a test double. */
export interface PrefsHost {
  readonly state: AppState;
  setPrefs(patch: PreferencePatch): void;
}

export interface AppController extends PrefsHost {
  readonly store: Store<AppState>;
  /** Starts streams, routing and boot; returns the function that stops them again. */
  start(): () => void;
  retryBoot(): void | Promise<unknown>;

  setTheme(theme: Theme): void;
  setCodeTheme(theme: CodeTheme): void;
  setZoom(factor: number): void;
  zoomIn(): void;
  zoomOut(): void;
  resetZoom(): void;
  toggleSidebar(): void;

  setPaletteOpen(open: boolean): void;
  newChat(): void;
  openThread(sessionId: string): void;
  toggleFiles(open?: boolean): void;
}
