// Notifications and updates through the controller, against a fake client.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Notifier, NotifyPermission } from "../desktop/notifier";
import type { UpdateInfo, Updater, UpdateState } from "../desktop/updates";
import { memoryPlatform } from "../store/memoryPlatform";
import { Controller } from "./Controller";
import { FakeApi, session, settle } from "./testing/fakeApi";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T10:00:00.000Z"));
});
afterEach(() => {
  vi.useRealTimers();
});

function notifier(permission: NotifyPermission, request: NotifyPermission | Error = permission) {
  const shown: string[] = [];
  const n: Notifier = {
    permission: async () => permission,
    request: async () => {
      if (request instanceof Error) throw request;
      return request;
    },
    show: (title, body, tag) => shown.push(`${tag} ${title}: ${body}`),
  };
  return { n, shown };
}

async function started(api = new FakeApi().on("listSessions", () => [session("m1", { title: "Fix login" })])) {
  const platform = memoryPlatform();
  const controller = new Controller(api.client, platform);
  const stop = controller.start();
  await settle();
  return { controller, platform, api, stop };
}

describe("notifications", () => {
  it("a session that comes to need the user raises a notification while the window is in the background", async () => {
    const { controller, platform, api } = await started();
    const { n, shown } = notifier("granted");
    controller.attachNotifier(n);
    controller.setPrefs({ notifications: true });
    api.emit({ type: "session-status", sessionId: "m1", live: { pendingApprovals: 1 } });
    await settle();
    expect(shown).toEqual([]);
    platform.hasFocus = false;
    api.emit({ type: "session-status", sessionId: "m1", live: { pendingApprovals: 0, pendingInputs: 1 } });
    await settle();
    expect(shown).toEqual(["question:m1 Muse asked a question: Fix login is waiting for an answer."]);
  });

  it.each<[string, Notifier | null, boolean]>([
    ["granted", notifier("default", "granted").n, true],
    ["refused", notifier("default", "denied").n, false],
    ["failing", notifier("default", new Error("no bus")).n, false],
    ["absent", null, false],
  ])("asking to notify when the permission is %s", async (_name, n, on) => {
    const { controller } = await started();
    if (n) controller.attachNotifier(n);
    await expect(controller.askToNotify()).resolves.toBe(on);
    expect(controller.state.prefs.notifications).toBe(on);
    expect(controller.state.toasts.map((t) => [t.title, t.detail])).toEqual(
      on ? [] : [["Notifications are off", "Your browser or system refused them, so nothing will be raised."]],
    );
  });
});

function fakeUpdater(check: () => Promise<UpdateInfo | null>) {
  const log: string[] = [];
  let install: () => Promise<void> = async () => undefined;
  const updater: Updater = {
    currentVersion: async () => "1.0.0",
    onClose: () => () => undefined,
    check: () => (log.push("check"), check()),
    download: async (progress) => {
      log.push("download");
      progress(0.3);
    },
    install: () => (log.push("install"), install()),
    relaunch: async () => void log.push("relaunch"),
  };
  return { updater, log, failInstall: (fail: boolean) => (install = fail ? async () => Promise.reject(new Error("locked")) : async () => undefined) };
}

describe("updates", () => {
  it("without an updater the state stays null and the operations do nothing", async () => {
    const { controller } = await started();
    await controller.checkForUpdates();
    await controller.downloadUpdate();
    await controller.restartToUpdate();
    controller.setAutoUpdate(true);
    controller.setUpdatesPaused(false);
    expect(controller.state.updates).toBeNull();
  });

  it("an update found with automatic updates on is downloaded and raises the ready toast once, and again after a failed install", async () => {
    const { controller } = await started();
    controller.setPrefs({ autoUpdate: true, updatesPaused: false });
    const u = fakeUpdater(async () => ({ version: "2.0.0" }));
    controller.attachUpdater(u.updater);
    expect((controller.state.updates as UpdateState).status).toBe("idle");
    await controller.checkForUpdates();
    await controller.checkForUpdates();
    expect((controller.state.updates as UpdateState).status).toBe("ready");
    const ready = () => controller.state.toasts.filter((t) => t.title === "Varquel 2.0.0 is ready");
    expect(ready().map((t) => [t.detail, t.action?.label])).toEqual([["It installs when you close Varquel.", "Restart now"]]);
    u.failInstall(true);
    ready()[0]!.action!.run();
    await settle();
    expect((controller.state.updates as UpdateState).error).toBe("locked");
    expect(ready()).toHaveLength(2);
  });

  it("pausing and resuming: a check runs on resume; switching automatic updates on downloads", async () => {
    const { controller } = await started();
    controller.setPrefs({ autoUpdate: false, updatesPaused: true });
    const u = fakeUpdater(async () => ({ version: "2.0.0" }));
    controller.attachUpdater(u.updater);
    controller.setUpdatesPaused(false);
    await settle();
    expect(u.log).toEqual(["check"]);
    expect((controller.state.updates as UpdateState).status).toBe("available");
    controller.setAutoUpdate(true);
    await settle();
    expect(u.log).toEqual(["check", "download"]);
    expect(controller.state.prefs.autoUpdate).toBe(true);
    const toast = controller.state.toasts.find((t) => t.title.endsWith("is ready"));
    expect(toast?.detail).toBe("It installs when you close Varquel.");
  });

  it("the controller's start runs the scheduled checks and its stop ends them", async () => {
    const { controller, stop } = await started();
    const u = fakeUpdater(async () => null);
    controller.attachUpdater(u.updater);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(u.log).toEqual(["check"]);
    expect((controller.state.updates as UpdateState).currentVersion).toBe("1.0.0");
    stop();
    await vi.advanceTimersByTimeAsync(6 * 60 * 60 * 1000);
    expect(u.log).toEqual(["check"]);
  });
});
