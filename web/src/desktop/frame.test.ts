import { afterEach, describe, expect, it, vi } from "vitest";
import { createWindowFrame, dragRegionProps, FRAME_GLOBAL, titlebarOverlayFlag, TITLEBAR_GLOBAL } from "./frame";
import { installFakeHost, settle } from "./testing/fakeHost";
import type { FakeHost } from "./testing/fakeHost";

const globals = window as unknown as Record<string, unknown>;
let host: FakeHost | null = null;

afterEach(() => {
  host?.remove();
  host = null;
  delete globals[FRAME_GLOBAL];
  delete globals[TITLEBAR_GLOBAL];
  vi.restoreAllMocks();
});

function customFrame(answers: Record<string, unknown> = {}) {
  host = installFakeHost(answers);
  globals[FRAME_GLOBAL] = "custom";
  const frame = createWindowFrame();
  if (!frame) throw new Error("expected a frame");
  return frame;
}

describe("createWindowFrame", () => {
  it.each<[string, unknown, boolean]>([
    ["custom frame inside the shell", "custom", true],
    ["native frame", "native", false],
    ["no frame global", undefined, false],
  ])("%s", (_name, value, expected) => {
    host = installFakeHost();
    if (value !== undefined) globals[FRAME_GLOBAL] = value;
    expect(createWindowFrame() !== null).toBe(expected);
  });

  it("gives nothing in a browser tab even when the frame global says custom", () => {
    globals[FRAME_GLOBAL] = "custom";
    expect(createWindowFrame()).toBeNull();
  });

  it("sends each window control with the window's label", async () => {
    const frame = customFrame();
    frame.minimize();
    frame.toggleMaximize();
    frame.close();
    frame.startDragging();
    await settle();
    expect(host!.calls).toEqual([
      { command: "plugin:window|minimize", args: { label: "main" } },
      { command: "plugin:window|toggle_maximize", args: { label: "main" } },
      { command: "plugin:window|close", args: { label: "main" } },
      { command: "plugin:window|start_dragging", args: { label: "main" } },
    ]);
  });

  it("reports a failed control to the console and never to the caller", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const failure = new Error("refused");
    const frame = customFrame({ "plugin:window|minimize": failure });
    expect(() => frame.minimize()).not.toThrow();
    await settle();
    expect(error).toHaveBeenCalledWith("Varquel: window control failed", failure);
  });

  it("passes the maximized answer and its failure on", async () => {
    let answer: unknown = true;
    const frame = customFrame({ "plugin:window|is_maximized": () => answer });
    await expect(frame.isMaximized()).resolves.toBe(true);
    answer = new Error("gone");
    await expect(frame.isMaximized()).rejects.toThrow("gone");
  });

  it("ends a resize subscription whether it is ended before or after it exists", async () => {
    const frame = customFrame();
    const seen: number[] = [];
    const endLate = frame.onResized(() => seen.push(1));
    const endEarly = frame.onResized(() => seen.push(2));
    endEarly();
    await settle();
    host!.emit("window://resized", { width: 1, height: 1 });
    expect(seen).toEqual([1]);
    expect(host!.listeners.map((l) => l.target)).toEqual(["main", "main"]);
    endLate();
    await settle();
    host!.emit("window://resized", { width: 2, height: 2 });
    expect(seen).toEqual([1]);
    expect(host!.commands().filter((c) => c === "plugin:event|unlisten")).toHaveLength(2);
  });
});

describe("overlay title bar", () => {
  it("applies only when the titlebar global says overlay", () => {
    expect(titlebarOverlayFlag()).toBe(false);
    globals[TITLEBAR_GLOBAL] = "overlay";
    expect(titlebarOverlayFlag()).toBe(true);
  });

  it.each<[string, boolean, Record<string, string>]>([
    ["deep", true, { "data-desktop-drag-region": "deep" }],
    ["self", true, { "data-desktop-drag-region": "true" }],
    ["none", true, { "data-desktop-drag-region": "false" }],
    ["deep", false, {}],
    ["self", false, {}],
  ])("dragRegionProps(%s) with overlay %s", (mode, overlay, expected) => {
    expect(dragRegionProps(mode, overlay)).toEqual(expected);
  });

  it("yields no attribute in this system's window", () => {
    expect(dragRegionProps()).toEqual({});
  });
});
