import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ControllerProvider } from "../store/react";
import { NarrowCollapse, ThemeApplier, ZoomApplier, narrowQuery } from "./appliers";
import { DESKTOP_HOST_GLOBAL } from "./desktop";
import { installMatchMedia } from "./testing/media";
import type { MediaControl } from "./testing/media";
import { fakeController } from "./testing/fakeController";
import type { FakeController } from "./testing/fakeController";

const dark = "(prefers-color-scheme: dark)";
const root = document.documentElement;
let media: MediaControl;

beforeEach(() => {
  media = installMatchMedia({ [dark]: false, [narrowQuery]: false });
});
afterEach(() => {
  cleanup();
  media.restore();
  root.removeAttribute("data-theme");
  root.removeAttribute("data-code-theme");
  root.removeAttribute("style");
  delete (window as unknown as Record<string, unknown>)[DESKTOP_HOST_GLOBAL];
  vi.unstubAllGlobals();
});

function mount(controller: FakeController, children: React.ReactNode) {
  return render(<ControllerProvider controller={controller}>{children}</ControllerProvider>);
}

describe("ThemeApplier", () => {
  it('"system" follows the OS switch between light and dark while the page is open', () => {
    const controller = fakeController();
    mount(controller, <ThemeApplier />);
    expect(root.dataset.theme).toBe("light");
    act(() => media.set(dark, true));
    expect(root.dataset.theme).toBe("dark");
    act(() => media.set(dark, false));
    expect(root.dataset.theme).toBe("light");
  });

  it('"dark" does not follow the OS, and stops listening once the theme is fixed', () => {
    const controller = fakeController();
    mount(controller, <ThemeApplier />);
    expect(media.listenerCount(dark)).toBe(1);
    act(() => controller.setTheme("dark"));
    expect(root.dataset.theme).toBe("dark");
    expect(media.listenerCount(dark)).toBe(0);
    act(() => media.set(dark, false));
    act(() => media.set(dark, true));
    act(() => media.set(dark, false));
    expect(root.dataset.theme).toBe("dark");
    act(() => controller.setTheme("system"));
    expect(root.dataset.theme).toBe("light");
  });

  it("sets the code theme on mount and on change", () => {
    const controller = fakeController();
    mount(controller, <ThemeApplier />);
    expect(root.dataset.codeTheme).toBe("varquel");
    act(() => controller.setCodeTheme("github"));
    expect(root.dataset.codeTheme).toBe("github");
  });
});

describe("ZoomApplier", () => {
  const cssSupports = (zoom: boolean) =>
    vi.stubGlobal("CSS", { supports: (property: string) => zoom && property === "zoom" });

  it("uses CSS zoom where the browser has it, empty for 1", () => {
    cssSupports(true);
    const controller = fakeController();
    controller.setZoom(1.25);
    mount(controller, <ZoomApplier />);
    expect(root.style.getPropertyValue("zoom")).toBe("1.25");
    act(() => controller.resetZoom());
    expect(root.style.getPropertyValue("zoom")).toBe("");
  });

  it("falls back to the root font size: 16 px times the factor", () => {
    cssSupports(false);
    const controller = fakeController();
    controller.setZoom(1.1);
    mount(controller, <ZoomApplier />);
    expect(root.style.fontSize).toBe("17.6px");
    act(() => controller.resetZoom());
    expect(root.style.fontSize).toBe("");
  });

  it("inside the shell clears the CSS zoom and hands every value to the webview, 1 included", () => {
    cssSupports(true);
    (window as unknown as Record<string, unknown>)[DESKTOP_HOST_GLOBAL] = {};
    root.style.setProperty("zoom", "1.5"); // as a stale value would be
    const seen: unknown[] = [];
    const listener = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener("varquel-zoom", listener);
    const controller = fakeController();
    mount(controller, <ZoomApplier />);
    act(() => controller.zoomIn());
    window.removeEventListener("varquel-zoom", listener);
    expect(seen).toEqual([1, 1.1]);
    expect(root.style.getPropertyValue("zoom")).toBe("");
  });
});

describe("NarrowCollapse", () => {
  it("on a narrow window collapses the sidebar at every route change, even right after expanding it", () => {
    media.set(narrowQuery, true);
    const controller = fakeController();
    mount(controller, <NarrowCollapse />);
    expect(controller.state.prefs.sidebarCollapsed).toBe(true);
    act(() => controller.toggleSidebar());
    expect(controller.state.prefs.sidebarCollapsed).toBe(false);
    act(() => controller.openThread("codex:1"));
    expect(controller.state.prefs.sidebarCollapsed).toBe(true);
  });

  it("collapses when the window becomes narrow and never expands", () => {
    const controller = fakeController();
    mount(controller, <NarrowCollapse />);
    act(() => controller.openThread("codex:1"));
    expect(controller.state.prefs.sidebarCollapsed).toBe(false);
    act(() => media.set(narrowQuery, true));
    expect(controller.state.prefs.sidebarCollapsed).toBe(true);
    act(() => media.set(narrowQuery, false));
    expect(controller.state.prefs.sidebarCollapsed).toBe(true);
  });
});
