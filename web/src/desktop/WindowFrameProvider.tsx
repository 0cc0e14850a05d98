import { createContext, useContext, useEffect } from "react";
import type { ReactNode } from "react";
import { dragExemptSelector } from "./frame";
import type { WindowFrame } from "./frame";

export const FrameContext = createContext<WindowFrame | null>(null);
export const TitlebarOverlayContext = createContext(false);

export function useWindowFrame(): WindowFrame | null {
  return useContext(FrameContext);
}

export function useTitlebarOverlay(): boolean {
  return useContext(TitlebarOverlayContext);
}

/** Whether a press on this target should move the window: inside a drag region, on none of its controls. */
export function startsWindowDrag(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("[data-drag-region]") === null) return false;
  return target.closest(dragExemptSelector) === null;
}

export interface WindowFrameProviderProps {
  frame: WindowFrame | null;
  overlay?: boolean;
  children?: ReactNode;
}

/** Provides the frame and the overlay flag; with a frame, presses on empty drag regions move or maximize the window. */
export function WindowFrameProvider({ frame, overlay = false, children }: WindowFrameProviderProps) {
  useEffect(() => {
    if (!frame) return;
    const onMouseDown = (event: MouseEvent) => {
      if (event.button !== 0 || !startsWindowDrag(event.target)) return;
      event.preventDefault();
      if (event.detail === 2) frame.toggleMaximize();
      else frame.startDragging();
    };
    document.addEventListener("mousedown", onMouseDown);
    return () => document.removeEventListener("mousedown", onMouseDown);
  }, [frame]);

  return (
    <FrameContext.Provider value={frame}>
      <TitlebarOverlayContext.Provider value={overlay}>{children}</TitlebarOverlayContext.Provider>
    </FrameContext.Provider>
  );
}
