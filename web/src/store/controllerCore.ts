// The controller's own plumbing: construction, start and stop, state updates, toasts, busy keys,
// thread patching and navigation. The controller (src/controller/) extends this class with the
// operations that talk to the server: boot, lists, thread loading, the stream reducer, sending.

import type { ApiClient } from "../api/client";
import type { Session, StreamMessage } from "../api/types";
import type { FoldMeta, ThreadFold } from "../fold/types";
import { defaultPreferences, sanitizePreferences, type PreferencePatch } from "../prefs/prefs";
import { PreferenceSync } from "../prefs/sync";
import { browserPlatform, type Platform, type TimerHandle } from "./platform";
import { hashToRoute, homeRoute, routeToHash, type Route } from "./routes";
import {
  initialAppState,
  toastLifetimeMs,
  withBusy,
  withFold,
  withMeta,
  withSession,
  withThread,
  withToast,
  withoutToast,
  type AppState,
  type BusyKey,
  type ThreadState,
  type ToastAction,
  type ToastTone,
} from "./state";
import { Store } from "./store";

export abstract class ControllerCore {
  readonly store: Store<AppState>;
  readonly preferences: PreferenceSync;
  protected disposers: Array<() => void> = [];
  protected flushHandle: TimerHandle | null = null;
  protected refreshHandle: TimerHandle | null = null;
  protected toastSeq = 0;
  protected returnRoute: Route | null = null;

  constructor(
    readonly client: ApiClient,
    readonly platform: Platform = browserPlatform,
  ) {
    const defaults = defaultPreferences(new Date(platform.now()).toISOString());
    this.store = new Store(initialAppState(sanitizePreferences(platform.loadPrefs(), defaults)));
    this.preferences = new PreferenceSync({
      store: this.store,
      client,
      platform,
      toast: (tone, title, detail) => this.toast(tone, title, detail),
    });
  }

  // Operations the controller provides.
  abstract boot(refresh?: boolean): Promise<void>;
  abstract loadThread(sessionId: string): Promise<void>;
  abstract onEvent(message: StreamMessage): void;
  /** Reloads the model list for the current route. */
  abstract reloadModels(): void;
  abstract loadTitleSettings(): void;

  get state(): AppState {
    return this.store.get();
  }

  update(change: (state: AppState) => AppState): void {
    this.store.set(change);
  }

  /** Subscribes to the stream and to address changes, and starts booting; returns the stop function. */
  start(): () => void {
    this.disposers.push(this.client.subscribe((message) => this.onEvent(message)));
    this.disposers.push(
      this.platform.onHashChange(() => {
        const hash = this.platform.readHash();
        if (hash !== routeToHash(this.state.route)) this.applyRoute(hashToRoute(hash), false);
      }),
    );
    void this.boot(false).catch(() => {
      // boot reports its own failures in the state
    });
    return () => this.dispose();
  }

  dispose(): void {
    const disposers = this.disposers;
    this.disposers = [];
    for (const dispose of disposers) dispose();
    if (this.flushHandle !== null) this.platform.cancel(this.flushHandle);
    if (this.refreshHandle !== null) this.platform.cancel(this.refreshHandle);
    this.flushHandle = null;
    this.refreshHandle = null;
    this.preferences.dispose();
  }

  // -------------------------------------------------------------------------------------------
  // Preferences

  setPrefs(patch: PreferencePatch): void {
    this.preferences.setPrefs(patch);
  }

  persistPreferences(patch: PreferencePatch): Promise<void> {
    return this.preferences.persistPreferences(patch);
  }

  markSeen(sessionId: string, force = false): void {
    this.preferences.markSeen(sessionId, force);
  }

  // -------------------------------------------------------------------------------------------
  // Toasts, busy keys, threads, sessions

  toast(tone: ToastTone, title: string, detail?: string, action?: ToastAction): number {
    const id = ++this.toastSeq;
    this.update((s) =>
      withToast(s, { id, tone, title, ...(detail !== undefined ? { detail } : {}), ...(action ? { action } : {}) }),
    );
    this.platform.schedule(() => this.dismissToast(id), toastLifetimeMs[tone]);
    return id;
  }

  dismissToast(id: number): void {
    this.update((s) => withoutToast(s, id));
  }

  setBusy(key: BusyKey, on: boolean): void {
    this.update((s) => withBusy(s, key, on));
  }

  setThread(sessionId: string, thread: ThreadState): void {
    this.update((s) => withThread(s, sessionId, thread));
  }

  patchFold(sessionId: string, change: (fold: ThreadFold) => ThreadFold): void {
    this.update((s) => withFold(s, sessionId, change));
  }

  patchMeta(sessionId: string, patch: Partial<FoldMeta>): void {
    this.update((s) => withMeta(s, sessionId, patch));
  }

  upsertSession(session: Session): void {
    this.update((s) => withSession(s, session));
  }

  // -------------------------------------------------------------------------------------------
  // Navigation

  navigate(route: Route): void {
    this.applyRoute(route, true);
  }

  goBack(): void {
    this.navigate(this.returnRoute ?? homeRoute);
  }

  openThread(sessionId: string): void {
    this.navigate({ kind: "thread", sessionId });
  }

  newThread(folder?: string | null): void {
    const { projects, prefs } = this.state;
    let cwd = folder ?? prefs.lastProject ?? projects[0]?.cwd ?? null;
    if (!projects.some((p) => p.cwd === cwd)) cwd = projects[0]?.cwd ?? null;
    this.navigate({ kind: "new", cwd });
  }

  newChat(): void {
    this.navigate({ kind: "chat" });
  }

  newImage(): void {
    this.navigate({ kind: "image" });
  }

  isGeneralChat(sessionId?: string | null): boolean {
    const { route, sessions } = this.state;
    const id = sessionId ?? (route.kind === "thread" ? route.sessionId : null);
    if (id) {
      const mode = sessions[id]?.mode;
      return mode === "chat" || mode === "image";
    }
    return route.kind === "chat" || route.kind === "image" || route.kind === "home";
  }

  applyRoute(requested: Route, writeHash: boolean): void {
    const current = this.state.route;
    if (current.kind === "thread") this.markSeen(current.sessionId, true);
    let route = requested;
    if (route.kind === "thread" && this.state.sessionsLoaded && !(route.sessionId in this.state.sessions)) {
      route = homeRoute;
    }
    if (route.kind === "usage" || route.kind === "settings") {
      if (current.kind !== "usage" && current.kind !== "settings") this.returnRoute = current;
    } else {
      this.returnRoute = null;
    }
    this.update((s) => ({ ...s, route }));
    if (["thread", "new", "chat", "home", "image"].includes(route.kind)) this.reloadModels();
    const hash = routeToHash(route);
    if (writeHash && hash !== this.platform.readHash()) this.platform.writeHash(hash);
    if (route.kind === "thread") {
      this.markSeen(route.sessionId, true);
      const thread = this.state.threads[route.sessionId];
      if (thread === undefined || thread.load === "idle" || thread.load === "error" || thread.fold.closed) {
        void this.loadThread(route.sessionId);
      }
    } else if (route.kind === "new" && route.cwd !== null && this.state.projects.some((p) => p.cwd === route.cwd)) {
      this.setPrefs({ lastProject: route.cwd });
    } else if (route.kind === "settings" && this.state.titleSettings === null) {
      this.loadTitleSettings();
    }
  }
}
