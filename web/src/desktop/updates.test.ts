import { describe, expect, it } from "vitest";
import { initialUpdateState, updateCheckIntervalMs, updateFirstCheckDelayMs, UpdateManager, updateStatusText } from "./updates";
import type { UpdateClock, UpdateInfo, UpdateState, Updater } from "./updates";
import { settle } from "./testing/fakeHost";

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function fakeClock() {
  const timers: { at: number; every: number | null; run: () => void; id: number }[] = [];
  let id = 0;
  const clock: UpdateClock & { time: number; advance(ms: number): void; pending(): number } = {
    time: 0,
    now: () => clock.time,
    setTimeout: (run, ms) => timers.push({ at: clock.time + ms, every: null, run, id: ++id }) && id,
    setInterval: (run, ms) => timers.push({ at: clock.time + ms, every: ms, run, id: ++id }) && id,
    clear: (handle) => {
      const i = timers.findIndex((t) => t.id === handle);
      if (i >= 0) timers.splice(i, 1);
    },
    advance(ms) {
      const end = clock.time + ms;
      for (;;) {
        const next = timers.filter((t) => t.at <= end).sort((a, b) => a.at - b.at)[0];
        if (!next) break;
        clock.time = next.at;
        if (next.every === null) timers.splice(timers.indexOf(next), 1);
        else next.at += next.every;
        next.run();
      }
      clock.time = end;
    },
    pending: () => timers.length,
  };
  return clock;
}

function harness(options: { autoUpdate?: boolean; paused?: boolean } = {}) {
  const settings = { autoUpdate: options.autoUpdate ?? false, paused: options.paused ?? false };
  const log: string[] = [];
  const published: UpdateState[] = [];
  let closeCallback: (() => void) | null = null;
  const backend = {
    check: (): Promise<UpdateInfo | null> => Promise.resolve({ version: "2.0.0" }),
    download: (progress: (f: number) => void): Promise<void> => {
      progress(0.5);
      return Promise.resolve();
    },
    install: (_restart: boolean): Promise<void> => Promise.resolve(),
  };
  const updater: Updater = {
    currentVersion: () => Promise.resolve("1.0.0"),
    onClose: (callback) => {
      closeCallback = callback;
      return () => {
        log.push("endClose");
        closeCallback = null;
      };
    },
    check: () => (log.push("check"), backend.check()),
    download: (p) => (log.push("download"), backend.download(p)),
    install: (restart) => (log.push(`install:${restart}`), backend.install(restart)),
    relaunch: () => (log.push("relaunch"), Promise.resolve()),
  };
  const clock = fakeClock();
  const manager = new UpdateManager(updater, () => settings, (s) => published.push(s), clock);
  return { manager, settings, log, published, clock, backend, close: () => closeCallback?.(), statuses: () => published.map((s) => s.status) };
}

describe("update manager", () => {
  it("checks and, with automatic updates on, downloads at once and ends ready", async () => {
    const h = harness({ autoUpdate: true });
    await h.manager.check();
    expect(h.statuses()).toEqual(["checking", "available", "downloading", "downloading", "ready"]);
    expect(h.manager.current()).toMatchObject({ status: "ready", progress: 1, update: { version: "2.0.0" }, error: null });
  });

  it.each<[string, unknown, Partial<UpdateState>]>([
    ["no update", null, { status: "upToDate", update: null, error: null }],
    ["no build for this platform", new Error("None of the Fallback Platforms matched"), { status: "upToDate", error: null }],
    ["any other failure", new Error("offline"), { status: "error", error: "offline" }],
    ["a thrown text", "bad signature", { status: "error", error: "bad signature" }],
    ["a thrown nothing", undefined, { status: "error", error: "Something went wrong." }],
  ])("a check that finds %s", async (_name, outcome, expected) => {
    const h = harness();
    h.clock.time = 42;
    h.backend.check = () => (outcome === null ? Promise.resolve(null) : Promise.reject(outcome));
    await h.manager.check();
    expect(h.manager.current()).toMatchObject({ ...expected, checkedAt: 42 });
  });

  it("a forced check runs while paused; an ordinary one does not", async () => {
    const h = harness({ paused: true });
    await h.manager.check();
    expect(h.log).toEqual([]);
    await h.manager.check(true);
    expect(h.log).toEqual(["check"]);
    expect(h.manager.current().status).toBe("available");
  });

  it("a failed download returns to available with the error and can start afresh", async () => {
    const h = harness();
    await h.manager.check();
    h.backend.download = () => Promise.reject(new Error("disk full"));
    await h.manager.download();
    expect(h.manager.current()).toMatchObject({ status: "available", progress: null, error: "disk full" });
    h.backend.download = () => Promise.resolve();
    await h.manager.download();
    expect(h.manager.current()).toMatchObject({ status: "ready", error: null });
  });

  it("a check asked for during a download waits, then does nothing once ready", async () => {
    const h = harness();
    await h.manager.check();
    const download = deferred<void>();
    h.backend.download = () => download.promise;
    const downloading = h.manager.download();
    const check = h.manager.check(true);
    await settle();
    expect(h.log).toEqual(["check", "download"]);
    download.resolve();
    await Promise.all([downloading, check]);
    expect(h.log).toEqual(["check", "download"]);
    expect(h.manager.current().status).toBe("ready");
  });

  it("a failure never blocks the queue", async () => {
    const h = harness();
    h.backend.check = () => {
      throw new Error("sync throw");
    };
    await h.manager.check();
    h.backend.check = () => Promise.resolve(null);
    await h.manager.check();
    expect(h.manager.current().status).toBe("upToDate");
  });

  it("restart installs and relaunches; a failed install goes back to ready with the error", async () => {
    const h = harness();
    await h.manager.restart();
    expect(h.log).toEqual([]);
    await h.manager.check();
    await h.manager.download();
    h.backend.install = () => Promise.reject(new Error("locked"));
    await h.manager.restart();
    expect(h.manager.current()).toMatchObject({ status: "ready", error: "locked" });
    h.backend.install = () => Promise.resolve();
    await h.manager.restart();
    expect(h.log.slice(-3)).toEqual(["install:true", "install:true", "relaunch"]);
    expect(h.manager.current().status).toBe("installing");
  });

  it("installs on close only when ready with automatic updates on and not paused", async () => {
    const h = harness({ autoUpdate: false });
    h.manager.start(false);
    await h.manager.check();
    await h.manager.download();
    h.close();
    expect(h.log).not.toContain("install:false");
    h.settings.autoUpdate = true;
    h.settings.paused = true;
    h.close();
    expect(h.log).not.toContain("install:false");
    h.settings.paused = false;
    h.close();
    expect(h.log).toContain("install:false");
    expect(h.manager.current().status).toBe("installing");
  });

  it("start publishes the version and schedules checks after 5 s and every 6 hours; stop cancels them", async () => {
    const h = harness();
    h.manager.start();
    await settle();
    expect(h.manager.current().currentVersion).toBe("1.0.0");
    h.clock.advance(updateFirstCheckDelayMs - 1);
    expect(h.log).toEqual([]);
    h.clock.advance(1);
    await settle();
    h.backend.check = () => Promise.resolve(null);
    h.clock.advance(updateCheckIntervalMs);
    await settle();
    expect(h.log).toEqual(["check", "check"]);
    h.manager.stop();
    expect(h.clock.pending()).toBe(0);
    expect(h.log).toContain("endClose");
  });

  it("a scheduled check while paused does not run", async () => {
    const h = harness({ paused: true });
    h.manager.start();
    h.clock.advance(updateFirstCheckDelayMs);
    await settle();
    expect(h.log).toEqual([]);
  });
});

describe("updateStatusText", () => {
  const state = (patch: Partial<UpdateState>): UpdateState => ({ ...initialUpdateState, update: { version: "2.1" }, ...patch });
  const now = 10 * 60 * 60 * 1000;
  it.each<[string, Partial<UpdateState>, { autoUpdate: boolean; paused: boolean }, string]>([
    ["checking", { status: "checking" }, { autoUpdate: true, paused: false }, "Checking for updates"],
    ["available", { status: "available" }, { autoUpdate: true, paused: false }, "Version 2.1 is available"],
    ["available, paused", { status: "available" }, { autoUpdate: true, paused: true }, "Version 2.1 is available. Updates are paused."],
    ["downloading, unknown progress", { status: "downloading", progress: null }, { autoUpdate: true, paused: false }, "Downloading version 2.1"],
    ["downloading", { status: "downloading", progress: 0.426 }, { autoUpdate: true, paused: false }, "Downloading version 2.1, 43%"],
    ["ready, automatic", { status: "ready" }, { autoUpdate: true, paused: false }, "Version 2.1 installs when you close Varquel"],
    ["ready, by hand", { status: "ready" }, { autoUpdate: false, paused: false }, "Version 2.1 is ready to install"],
    ["installing", { status: "installing" }, { autoUpdate: true, paused: false }, "Installing the update"],
    ["error", { status: "error", error: "x" }, { autoUpdate: true, paused: false }, "Could not check for updates"],
    ["up to date, paused", { status: "upToDate", checkedAt: now - 3_600_000 }, { autoUpdate: true, paused: true }, "Up to date. Updates are paused."],
    ["up to date an hour ago", { status: "upToDate", checkedAt: now - 3_600_000 }, { autoUpdate: true, paused: false }, "Up to date, checked 1h ago"],
    ["up to date just now", { status: "upToDate", checkedAt: now - 1000 }, { autoUpdate: true, paused: false }, "Up to date"],
    ["idle, paused", { status: "idle" }, { autoUpdate: true, paused: true }, "Updates are paused"],
    ["idle, automatic", { status: "idle" }, { autoUpdate: true, paused: false }, "Varquel updates itself"],
    ["idle, off", { status: "idle" }, { autoUpdate: false, paused: false }, "Automatic updates are off"],
  ])("%s", (_name, patch, settings, expected) => {
    expect(updateStatusText(state(patch), settings, now)).toBe(expected);
  });
});
