import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Session } from "../api/types";
import { ControllerProvider } from "../store/react";
import { GlobalShortcuts, matchShortcut } from "./shortcuts";
import { fakeController } from "./testing/fakeController";
import type { FakeController } from "./testing/fakeController";

afterEach(cleanup);

function mount(controller: FakeController) {
  render(
    <ControllerProvider controller={controller}>
      <GlobalShortcuts />
      <textarea aria-label="composer" />
    </ControllerProvider>,
  );
}

/** Dispatches a keydown on the target; returns whether its default was cancelled. */
function press(init: KeyboardEventInit, target: EventTarget = window): boolean {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event.defaultPrevented;
}

const session = (sessionId: string, activityAt: string) =>
  ({ sessionId, cwd: "/p", title: sessionId, mode: "project", createdAt: activityAt, activityAt }) as Session;

describe("zoom keys (Ctrl on Windows), starting from 1.5", () => {
  it.each<[string, KeyboardEventInit, number]>([
    ["Ctrl+= zooms in", { key: "=", code: "Equal", ctrlKey: true }, 1.75],
    ["Ctrl+Shift+= (typing +) zooms in", { key: "+", code: "Equal", ctrlKey: true, shiftKey: true }, 1.75],
    ["Ctrl+numpad + zooms in", { key: "+", code: "NumpadAdd", ctrlKey: true }, 1.75],
    ["Ctrl+- zooms out", { key: "-", code: "Minus", ctrlKey: true }, 1.35],
    ["Ctrl+_ zooms out", { key: "_", code: "Minus", ctrlKey: true, shiftKey: true }, 1.35],
    ["Ctrl+0 resets", { key: "0", code: "Digit0", ctrlKey: true }, 1],
    ["Ctrl+numpad 0 resets", { key: "0", code: "Numpad0", ctrlKey: true }, 1],
    ["Ctrl+Alt+= does nothing", { key: "=", code: "Equal", ctrlKey: true, altKey: true }, 1.5],
    ["Ctrl+Cmd+= does nothing", { key: "=", code: "Equal", ctrlKey: true, metaKey: true }, 1.5],
    ["Ctrl+Shift+0 does not reset", { key: ")", code: "Digit0", ctrlKey: true, shiftKey: true }, 1.5],
    ["= alone does nothing", { key: "=", code: "Equal" }, 1.5],
  ])("%s", (_name, init, zoom) => {
    const controller = fakeController();
    controller.setPrefs({ zoom: 1.5 });
    mount(controller);
    const cancelled = press(init);
    expect(controller.state.prefs.zoom).toBe(zoom);
    expect(cancelled).toBe(zoom !== 1.5);
  });

  it("stays within the bounds", () => {
    const controller = fakeController();
    mount(controller);
    controller.setZoom(2);
    press({ key: "=", code: "Equal", ctrlKey: true });
    expect(controller.state.prefs.zoom).toBe(2);
    controller.setZoom(0.7);
    press({ key: "-", code: "Minus", ctrlKey: true });
    expect(controller.state.prefs.zoom).toBe(0.7);
  });

  it("uses Cmd on a Mac and leaves Ctrl alone there", () => {
    expect(matchShortcut({ key: "=", code: "Equal", metaKey: true, ctrlKey: false, altKey: false, shiftKey: false, target: null }, true)).toBe("zoomIn");
    expect(matchShortcut({ key: "=", code: "Equal", metaKey: false, ctrlKey: true, altKey: false, shiftKey: false, target: null }, true)).toBeNull();
    expect(matchShortcut({ key: "k", code: "KeyK", metaKey: true, ctrlKey: false, altKey: false, shiftKey: false, target: null }, true)).toBe("palette");
  });

  it("follows the zoom-step window event and ignores other details", () => {
    const controller = fakeController();
    mount(controller);
    const step = (detail: unknown) => act(() => void window.dispatchEvent(new CustomEvent("varquel-zoom-step", { detail })));
    step("in");
    step("in");
    expect(controller.state.prefs.zoom).toBe(1.2);
    step("out");
    expect(controller.state.prefs.zoom).toBe(1.1);
    step("sideways");
    expect(controller.state.prefs.zoom).toBe(1.1);
    step("reset");
    expect(controller.state.prefs.zoom).toBe(1);
  });
});

describe("palette, sidebar, new chat and files", () => {
  it("Ctrl+K is reserved for the palette: it toggles it and cancels the key, also in a text field", () => {
    const controller = fakeController();
    mount(controller);
    const composer = document.querySelector("textarea")!;
    expect(press({ key: "k", code: "KeyK", ctrlKey: true }, composer)).toBe(true);
    expect(controller.state.paletteOpen).toBe(true);
    expect(press({ key: "K", code: "KeyK", ctrlKey: true }, composer)).toBe(true);
    expect(controller.state.paletteOpen).toBe(false);
    // With Shift or Alt it is not the palette key.
    expect(press({ key: "K", code: "KeyK", ctrlKey: true, shiftKey: true })).toBe(false);
    expect(press({ key: "k", code: "KeyK", ctrlKey: true, altKey: true })).toBe(false);
    expect(controller.state.paletteOpen).toBe(false);
  });

  it("Ctrl+B toggles the sidebar from a text field; Ctrl+Shift+B does not", () => {
    const controller = fakeController();
    mount(controller);
    const composer = document.querySelector("textarea")!;
    expect(press({ key: "b", code: "KeyB", ctrlKey: true }, composer)).toBe(true);
    expect(controller.state.prefs.sidebarCollapsed).toBe(true);
    press({ key: "b", code: "KeyB", ctrlKey: true });
    expect(controller.state.prefs.sidebarCollapsed).toBe(false);
    expect(press({ key: "B", code: "KeyB", ctrlKey: true, shiftKey: true })).toBe(false);
    expect(controller.state.prefs.sidebarCollapsed).toBe(false);
  });

  it("Ctrl+Shift+O starts a chat and Ctrl+Shift+E toggles files (not with Alt)", () => {
    const controller = fakeController();
    mount(controller);
    press({ key: "O", code: "KeyO", ctrlKey: true, shiftKey: true });
    press({ key: "E", code: "KeyE", ctrlKey: true, shiftKey: true, altKey: true });
    press({ key: "E", code: "KeyE", ctrlKey: true, shiftKey: true });
    expect(controller.calls.filter((c) => !c.startsWith("setPrefs"))).toEqual(["newChat", "toggleFiles:"]);
  });
});

describe("Alt+Up and Alt+Down", () => {
  const sessions = {
    old: session("old", "2026-01-01T10:00:00.000Z"),
    newest: session("newest", "2026-01-03T10:00:00.000Z"),
    middle: session("middle", "2026-01-02T10:00:00.000Z"),
  };

  it("with no sessions does nothing and keeps the key's default", () => {
    const controller = fakeController();
    mount(controller);
    expect(press({ key: "ArrowDown", code: "ArrowDown", altKey: true })).toBe(false);
    expect(controller.state.route).toEqual({ kind: "home" });
  });

  it("from a page that is no thread opens the most recent thread with either key", () => {
    for (const key of ["ArrowUp", "ArrowDown"]) {
      const controller = fakeController({ sessions });
      mount(controller);
      expect(press({ key, code: key, altKey: true })).toBe(true);
      expect(controller.state.route).toEqual({ kind: "thread", sessionId: "newest" });
      cleanup();
    }
  });

  it("moves by activity, newest first, and stays at the ends", () => {
    const controller = fakeController({ sessions, route: { kind: "thread", sessionId: "newest" } });
    mount(controller);
    const down = () => press({ key: "ArrowDown", code: "ArrowDown", altKey: true });
    const up = () => press({ key: "ArrowUp", code: "ArrowUp", altKey: true });
    down();
    expect(controller.state.route).toEqual({ kind: "thread", sessionId: "middle" });
    down();
    down();
    expect(controller.state.route).toEqual({ kind: "thread", sessionId: "old" });
    up();
    up();
    up();
    expect(controller.state.route).toEqual({ kind: "thread", sessionId: "newest" });
  });

  it("is ignored in a text field and with the modifier held", () => {
    const controller = fakeController({ sessions });
    mount(controller);
    const composer = document.querySelector("textarea")!;
    expect(press({ key: "ArrowDown", code: "ArrowDown", altKey: true }, composer)).toBe(false);
    expect(press({ key: "ArrowDown", code: "ArrowDown", altKey: true, ctrlKey: true })).toBe(false);
    expect(controller.state.route).toEqual({ kind: "home" });
  });
});

describe("keydown events without a key", () => {
  it("a bare keydown event (as autofill sends) matches nothing and does not throw", () => {
    const controller = fakeController();
    mount(controller);
    const event = new Event("keydown", { bubbles: true, cancelable: true });
    Object.assign(event, { ctrlKey: true });
    expect(() => act(() => void window.dispatchEvent(event))).not.toThrow();
    expect(event.defaultPrevented).toBe(false);
    expect(matchShortcut({ ctrlKey: true, altKey: true } as unknown as KeyboardEvent, false)).toBeNull();
  });
});
