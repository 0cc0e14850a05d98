// The update manager: checks for, downloads and installs new versions through an updater backend.
// The desktop build attaches no updater, so in this system it never runs; it takes any backend
// that offers the operations below.

import { formatRelativeTime } from "../format/format";

export type UpdateStatus = "idle" | "checking" | "upToDate" | "available" | "downloading" | "ready" | "installing" | "error";

export interface UpdateInfo {
  version: string;
  [key: string]: unknown;
}

export interface UpdateState {
  status: UpdateStatus;
  currentVersion: string | null;
  update: UpdateInfo | null;
  progress: number | null;
  error: string | null;
  checkedAt: number | null;
}

export const initialUpdateState: UpdateState = {
  status: "idle",
  currentVersion: null,
  update: null,
  progress: null,
  error: null,
  checkedAt: null,
};

export interface Updater {
  currentVersion(): Promise<string>;
  /** Calls back when the application is about to close; returns the function that ends the subscription. */
  onClose(callback: () => void): () => void;
  check(): Promise<UpdateInfo | null>;
  download(onProgress: (fraction: number) => void): Promise<void>;
  install(restart: boolean): Promise<void>;
  relaunch(): Promise<void>;
}

export interface UpdateSettings {
  autoUpdate: boolean;
  paused: boolean;
}

export const updateFirstCheckDelayMs = 5_000;
export const updateCheckIntervalMs = 6 * 60 * 60 * 1000;

export interface UpdateClock {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  setInterval(callback: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export const systemClock: UpdateClock = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  setInterval: (callback, ms) => setInterval(callback, ms),
  clear: (handle) => {
    clearTimeout(handle as ReturnType<typeof setTimeout>);
    clearInterval(handle as ReturnType<typeof setInterval>);
  },
};

export function updateErrorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string" && error !== "") return error;
  return "Something went wrong.";
}

/** The updater has no build for this platform: not an error, there is simply nothing newer. */
export function isPlatformMissing(error: unknown): boolean {
  return /fallback platforms/i.test(updateErrorText(error));
}

export class UpdateManager {
  private state: UpdateState = initialUpdateState;
  private queue: Promise<unknown> = Promise.resolve();
  private timers: unknown[] = [];
  private endClose: (() => void) | null = null;

  constructor(
    private readonly updater: Updater,
    private readonly settings: () => UpdateSettings,
    private readonly publish: (state: UpdateState) => void,
    private readonly clock: UpdateClock = systemClock,
  ) {}

  current(): UpdateState {
    return this.state;
  }

  start(automatic = true): void {
    this.updater.currentVersion().then(
      (currentVersion) => this.set({ currentVersion }),
      () => undefined,
    );
    this.endClose?.();
    this.endClose = this.updater.onClose(() => void this.installOnClose());
    if (!automatic) return;
    this.timers.push(
      this.clock.setTimeout(() => {
        void this.check();
        this.timers.push(this.clock.setInterval(() => void this.check(), updateCheckIntervalMs));
      }, updateFirstCheckDelayMs),
    );
  }

  stop(): void {
    for (const timer of this.timers.splice(0)) this.clock.clear(timer);
    this.endClose?.();
    this.endClose = null;
  }

  check(force = false): Promise<void> {
    return this.enqueue(async () => {
      const { paused } = this.settings();
      if (paused && !force) return;
      if (this.busy()) return;
      this.set({ status: "checking", error: null });
      let update: UpdateInfo | null;
      try {
        update = await this.updater.check();
      } catch (error) {
        if (isPlatformMissing(error)) this.set({ status: "upToDate", update: null, error: null, checkedAt: this.clock.now() });
        else this.set({ status: "error", error: updateErrorText(error), checkedAt: this.clock.now() });
        return;
      }
      this.set({ status: update ? "available" : "upToDate", update: update ?? null, progress: null, checkedAt: this.clock.now() });
      const { autoUpdate, paused: pausedNow } = this.settings();
      if (update && autoUpdate && !pausedNow) await this.runDownload();
    });
  }

  download(): Promise<void> {
    return this.enqueue(() => this.runDownload());
  }

  restart(): Promise<void> {
    return this.enqueue(async () => {
      if (this.state.status !== "ready") return;
      this.set({ status: "installing", error: null });
      try {
        await this.updater.install(true);
        await this.updater.relaunch();
      } catch (error) {
        this.set({ status: "ready", error: updateErrorText(error) });
      }
    });
  }

  private busy(): boolean {
    const { status } = this.state;
    return status === "downloading" || status === "ready" || status === "installing";
  }

  private async runDownload(): Promise<void> {
    if (this.state.status !== "available") return;
    this.set({ status: "downloading", progress: 0, error: null });
    try {
      await this.updater.download((fraction) => {
        if (this.state.status === "downloading") this.set({ progress: Math.min(1, Math.max(0, fraction)) });
      });
      this.set({ status: "ready", progress: 1 });
    } catch (error) {
      this.set({ status: "available", progress: null, error: updateErrorText(error) });
    }
  }

  /** Runs outside the queue: the application is closing. */
  private async installOnClose(): Promise<void> {
    const { autoUpdate, paused } = this.settings();
    if (this.state.status !== "ready" || !autoUpdate || paused) return;
    this.set({ status: "installing" });
    try {
      await this.updater.install(false);
    } catch {
      // the application closes anyway
    }
  }

  private enqueue(operation: () => Promise<void>): Promise<void> {
    const run = this.queue.then(operation, operation);
    this.queue = run.catch(() => undefined);
    return run.catch(() => undefined);
  }

  private set(change: Partial<UpdateState>): void {
    this.state = { ...this.state, ...change };
    this.publish(this.state);
  }
}

export interface UpdateTextSettings {
  autoUpdate: boolean;
  paused: boolean;
}

export function updateStatusText(state: UpdateState, { autoUpdate, paused }: UpdateTextSettings, now: number): string {
  const v = state.update?.version ?? "";
  switch (state.status) {
    case "checking":
      return "Checking for updates";
    case "available":
      return paused ? `Version ${v} is available. Updates are paused.` : `Version ${v} is available`;
    case "downloading":
      return state.progress === null
        ? `Downloading version ${v}`
        : `Downloading version ${v}, ${Math.round(state.progress * 100)}%`;
    case "ready":
      return autoUpdate && !paused ? `Version ${v} installs when you close Varquel` : `Version ${v} is ready to install`;
    case "installing":
      return "Installing the update";
    case "error":
      return "Could not check for updates";
    case "upToDate": {
      if (paused) return "Up to date. Updates are paused.";
      const age = state.checkedAt === null ? "" : formatRelativeTime(new Date(state.checkedAt).toISOString(), now);
      return age !== "" && age !== "now" ? `Up to date, checked ${age} ago` : "Up to date";
    }
    case "idle":
      return paused ? "Updates are paused" : autoUpdate ? "Varquel updates itself" : "Automatic updates are off";
  }
}
