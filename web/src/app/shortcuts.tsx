// Application-wide keyboard shortcuts.

import { useEffect } from "react";
import type { Session } from "../api/types";
import { isMac } from "../ui/platform";
import { useAppController as useController } from "./useAppController";
import type { AppState } from "../store/state";
import type { AppController } from "./controllerApi";

export type ShortcutAction =
  | "zoomIn"
  | "zoomOut"
  | "resetZoom"
  | "palette"
  | "newChat"
  | "sidebar"
  | "files"
  | "previousThread"
  | "nextThread";

type KeyInfo = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey" | "target">;

/** A key typed into a text field or editable content. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const element = target as HTMLElement;
  return element.tagName === "INPUT" || element.tagName === "TEXTAREA" || element.isContentEditable;
}

/** Which shortcut a key press is, checked in order; null when it is none. */
export function matchShortcut(event: KeyInfo, mac: boolean): ShortcutAction | null {
  // Autofill sends keydown events that carry no key at all: they are no shortcut.
  if (typeof event.key !== "string") return null;
  const mod = mac ? event.metaKey : event.ctrlKey;
  const otherMod = mac ? event.ctrlKey : event.metaKey;
  const key = event.key.toLowerCase();
  const { code, altKey: alt, shiftKey: shift } = event;

  if (mod && !alt && !otherMod) {
    if (code === "Equal" || code === "NumpadAdd" || key === "=" || key === "+") return "zoomIn";
    if (code === "Minus" || code === "NumpadSubtract" || key === "-" || key === "_") return "zoomOut";
    if (!shift && (code === "Digit0" || code === "Numpad0" || key === "0")) return "resetZoom";
  }
  if (mod && key === "k" && !shift && !alt) return "palette";
  if (mod && shift && key === "o") return "newChat";
  if (mod && key === "b" && !shift) return "sidebar";
  if (mod && shift && key === "e" && !alt) return "files";
  if (alt && !mod && (event.key === "ArrowUp" || event.key === "ArrowDown") && !isTypingTarget(event.target)) {
    return event.key === "ArrowUp" ? "previousThread" : "nextThread";
  }
  return null;
}

/** The session to open for Alt+Up/Down, or null when there are no sessions. */
export function neighbourThread(state: Pick<AppState, "sessions" | "route">, direction: -1 | 1): string | null {
  const sessions = Object.values(state.sessions).sort((a: Session, b: Session) =>
    (b.activityAt ?? "") < (a.activityAt ?? "") ? -1 : (b.activityAt ?? "") > (a.activityAt ?? "") ? 1 : 0,
  );
  if (sessions.length === 0) return null;
  const route = state.route;
  const current = route.kind === "thread" ? sessions.findIndex((s) => s.sessionId === route.sessionId) : -1;
  const next = current === -1 ? 0 : Math.min(sessions.length - 1, Math.max(0, current + direction));
  return sessions[next].sessionId;
}

/** Runs an action; false when it did nothing and the key should keep its default. */
export function runShortcut(controller: AppController, action: ShortcutAction): boolean {
  switch (action) {
    case "zoomIn":
      controller.zoomIn();
      return true;
    case "zoomOut":
      controller.zoomOut();
      return true;
    case "resetZoom":
      controller.resetZoom();
      return true;
    case "palette":
      controller.setPaletteOpen(!controller.state.paletteOpen);
      return true;
    case "newChat":
      controller.newChat();
      return true;
    case "sidebar":
      controller.toggleSidebar();
      return true;
    case "files":
      controller.toggleFiles();
      return true;
    case "previousThread":
    case "nextThread": {
      const target = neighbourThread(controller.state, action === "nextThread" ? 1 : -1);
      if (target === null) return false;
      controller.openThread(target);
      return true;
    }
  }
}

export function GlobalShortcuts() {
  const controller = useController();
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const action = matchShortcut(event, isMac);
      if (action && runShortcut(controller, action)) event.preventDefault();
    };
    const onZoomStep = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (detail === "in") controller.zoomIn();
      else if (detail === "out") controller.zoomOut();
      else if (detail === "reset") controller.resetZoom();
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("varquel-zoom-step", onZoomStep);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("varquel-zoom-step", onZoomStep);
    };
  }, [controller]);
  return null;
}
