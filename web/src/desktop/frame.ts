// The window frame the page draws itself: whether it does, the controller its caption buttons and
// drag regions drive, and the attributes that mark drag regions.

import { desktopHost } from "./host";
import type { DesktopHost } from "./host";

export const FRAME_GLOBAL = "__VARQUEL_FRAME__";
export const TITLEBAR_GLOBAL = "__VARQUEL_TITLEBAR__";
/** The framework's own drag-region attribute, used only with an overlay title bar. */
export const HOST_DRAG_ATTRIBUTE = "data-desktop-drag-region";

/** Elements inside a drag region that keep their own meaning. */
export const dragExemptSelector =
  'button, a, input, textarea, select, label, [role="button"], [role="menuitem"], [role="option"], [role="tab"], [contenteditable="true"], [data-no-drag]';

export interface WindowFrame {
  minimize(): void;
  toggleMaximize(): void;
  close(): void;
  startDragging(): void;
  isMaximized(): Promise<boolean>;
  /** Calls back after every resize of the window; returns the function that ends the subscription. */
  onResized(callback: () => void): () => void;
}

function readGlobal(name: string): unknown {
  return typeof window === "undefined" ? undefined : (window as unknown as Record<string, unknown>)[name];
}

function windowFrameOver(host: DesktopHost): WindowFrame {
  const label = host.windowLabel;
  const control = (command: string) => () => {
    let sent: Promise<unknown>;
    try {
      sent = host.invoke(`plugin:window|${command}`, { label });
    } catch (error) {
      sent = Promise.reject(error);
    }
    sent.catch((error: unknown) => console.error("Varquel: window control failed", error));
  };
  return {
    minimize: control("minimize"),
    toggleMaximize: control("toggle_maximize"),
    close: control("close"),
    startDragging: control("start_dragging"),
    isMaximized: async () => (await host.invoke("plugin:window|is_maximized", { label })) === true,
    onResized(callback) {
      let ended = false;
      let unlisten: (() => unknown) | null = null;
      const end = () => {
        try {
          void Promise.resolve(unlisten?.()).catch(() => undefined);
        } catch {
          // ending a subscription never fails the caller
        }
      };
      host
        .listen("window://resized", () => callback(), { target: label })
        .then((fn) => {
          unlisten = fn;
          if (ended) end();
        })
        .catch(() => undefined);
      return () => {
        if (ended) return;
        ended = true;
        if (unlisten) end();
      };
    },
  };
}

/** The frame controller of the page's own window, or null unless the shell asks for a custom frame. */
export function createWindowFrame(): WindowFrame | null {
  if (readGlobal(FRAME_GLOBAL) !== "custom") return null;
  const host = desktopHost();
  return host ? windowFrameOver(host) : null;
}

export function titlebarOverlayFlag(): boolean {
  return readGlobal(TITLEBAR_GLOBAL) === "overlay";
}

export type DragMode = "deep" | "self" | "none";

/** The framework's drag-region attribute in overlay mode; nothing otherwise. */
export function dragRegionProps(mode: DragMode | string = "deep", overlay = titlebarOverlayFlag()): Record<string, string> {
  if (!overlay) return {};
  const value = mode === "deep" ? "deep" : mode === "self" ? "true" : "false";
  return { [HOST_DRAG_ATTRIBUTE]: value };
}
