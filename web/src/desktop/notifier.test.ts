import { afterEach, describe, expect, it, vi } from "vitest";
import { browserNotifier, desktopNotifier, pickNotifier } from "./notifier";
import { installFakeHost } from "./testing/fakeHost";
import type { FakeHost } from "./testing/fakeHost";

let host: FakeHost | null = null;
afterEach(() => {
  host?.remove();
  host = null;
  vi.unstubAllGlobals();
});

function fakeNotification(permission: string, request?: () => Promise<string>) {
  const created: unknown[] = [];
  const facility = function (this: unknown, title: string, options: unknown) {
    created.push({ title, options });
  } as unknown as typeof Notification & { created: unknown[] };
  Object.assign(facility, { permission, requestPermission: vi.fn(request ?? (async () => "granted")), created });
  return facility;
}

describe("pickNotifier", () => {
  it("gives nothing in a browser without a Notification facility", () => {
    vi.stubGlobal("Notification", undefined);
    expect(pickNotifier()).toBeNull();
  });

  it("prefers the shell's notifier inside the desktop window", async () => {
    vi.stubGlobal("Notification", fakeNotification("denied"));
    host = installFakeHost({ "plugin:notification|is_permission_granted": true });
    await expect(pickNotifier()!.permission()).resolves.toBe("granted");
  });
});

describe("browser notifier", () => {
  it.each<[string, string, string, boolean]>([
    ["already granted, answered without asking", "granted", "granted", false],
    ["already denied, answered without asking", "denied", "denied", false],
    ["undecided, asks", "default", "granted", true],
  ])("%s", async (_name, current, expected, asks) => {
    const facility = fakeNotification(current);
    await expect(browserNotifier(facility).request()).resolves.toBe(expected);
    expect(facility.requestPermission).toHaveBeenCalledTimes(asks ? 1 : 0);
  });

  it("reads an odd permission as default, a throwing request as denied, and shows with the tag", async () => {
    const facility = fakeNotification("prompt", async () => {
      throw new Error("blocked");
    });
    const notifier = browserNotifier(facility);
    await expect(notifier.permission()).resolves.toBe("default");
    await expect(notifier.request()).resolves.toBe("denied");
    notifier.show("Title", "Body", "approval:s1");
    expect(facility.created).toEqual([{ title: "Title", options: { body: "Body", tag: "approval:s1" } }]);
  });
});

describe("desktop notifier", () => {
  it.each<[string, unknown, string]>([
    ["granted", true, "granted"],
    ["not granted", false, "default"],
    ["a failed lookup", new Error("no bus"), "denied"],
  ])("permission: %s", async (_name, answer, expected) => {
    host = installFakeHost({ "plugin:notification|is_permission_granted": answer });
    await expect(desktopNotifier(host).permission()).resolves.toBe(expected);
  });

  it("requests through the plugin and shows the title and body without the tag", async () => {
    host = installFakeHost({ "plugin:notification|request_permission": "granted" });
    const notifier = desktopNotifier(host);
    await expect(notifier.request()).resolves.toBe("granted");
    host.answers["plugin:notification|request_permission"] = new Error("refused");
    await expect(notifier.request()).resolves.toBe("denied");
    host.answers["plugin:notification|notify"] = new Error("no daemon");
    notifier.show("Muse finished", "T is done.", "finished:s1");
    expect(host.calls.at(-1)).toEqual({
      command: "plugin:notification|notify",
      args: { options: { title: "Muse finished", body: "T is done." } },
    });
  });
});
