import { describe, expect, it } from "vitest";
import { fakeController } from "./testing/fakeController";
import { normalizeZoom, zoomInFrom, zoomOutFrom } from "./viewOps";

describe("zoom steps", () => {
  it.each([
    // from, zoom in, zoom out
    [1, 1.1, 0.9],
    [1.25, 1.35, 1.2],
    [2, 2, 1.75],
    [0.7, 0.8, 0.7],
    [1.2 + 1e-12, 1.35, 1.1],
  ])("from %s: in %s, out %s", (from, up, down) => {
    expect(zoomInFrom(from)).toBe(up);
    expect(zoomOutFrom(from)).toBe(down);
  });

  it.each([
    [3, 2],
    [0.1, 0.7],
    [1.004, 1],
    [1.236, 1.24],
  ])("setZoom(%s) stores %s", (factor, stored) => {
    expect(normalizeZoom(factor)).toBe(stored);
    const controller = fakeController();
    controller.setZoom(factor);
    expect(controller.state.prefs.zoom).toBe(stored);
  });

  it("zoom in and out walk the steps and stop at the bounds", () => {
    const controller = fakeController();
    const seen: number[] = [];
    for (let i = 0; i < 8; i++) {
      controller.zoomIn();
      seen.push(controller.state.prefs.zoom);
    }
    expect(seen).toEqual([1.1, 1.2, 1.35, 1.5, 1.75, 2, 2, 2]);
    for (let i = 0; i < 11; i++) controller.zoomOut();
    expect(controller.state.prefs.zoom).toBe(0.7);
    controller.resetZoom();
    expect(controller.state.prefs.zoom).toBe(1);
  });

  it("toggleSidebar flips sidebarCollapsed", () => {
    const controller = fakeController();
    controller.toggleSidebar();
    expect(controller.state.prefs.sidebarCollapsed).toBe(true);
    controller.toggleSidebar();
    expect(controller.state.prefs.sidebarCollapsed).toBe(false);
  });
});
