// A panel's divider: drag it, double-click it to restore the default width, or use the arrow keys.
// While it is dragged the whole page shows the column-resize cursor and no text can be selected,
// so the pointer moving over the transcript or the tree does not sweep a selection along.

import { useRef } from "react";
import { classNames } from "./classNames";

export const RESIZE_STEP_PX = 16;

export interface ColumnResizerProps {
  label: string;
  width: number;
  min: number;
  max: number;
  defaultWidth: number;
  /** 1 when moving right widens the panel (a divider on its right edge), -1 when moving left does. */
  grows: 1 | -1;
  onResize(width: number): void;
  /** Where the divider sits on the panel's edge. */
  className: string;
}

function holdPage(on: boolean): void {
  const style = document.body.style;
  const value = on ? "none" : "";
  style.cursor = on ? "col-resize" : "";
  style.userSelect = value;
  style.setProperty("-webkit-user-select", value);
  if (on) window.getSelection?.()?.removeAllRanges();
}

export function ColumnResizer({ label, width, min, max, defaultWidth, grows, onResize, className }: ColumnResizerProps) {
  const drag = useRef<{ x: number; width: number } | null>(null);
  const stop = () => {
    if (drag.current === null) return;
    drag.current = null;
    holdPage(false);
  };
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuenow={width}
      aria-valuemin={min}
      aria-valuemax={max}
      tabIndex={0}
      className={classNames(
        "absolute inset-y-0 z-(--z-resize) w-1.5 cursor-col-resize outline-none hover:bg-accent/35 focus-visible:bg-accent/35",
        className,
      )}
      onPointerDown={(e) => {
        e.preventDefault();
        drag.current = { x: e.clientX, width };
        e.currentTarget.setPointerCapture?.(e.pointerId);
        holdPage(true);
      }}
      onPointerMove={(e) => {
        if (drag.current !== null) onResize(drag.current.width + grows * (e.clientX - drag.current.x));
      }}
      onPointerUp={stop}
      onPointerCancel={stop}
      onLostPointerCapture={stop}
      onDoubleClick={() => onResize(defaultWidth)}
      onKeyDown={(e) => {
        const side = e.key === "ArrowLeft" ? -1 : e.key === "ArrowRight" ? 1 : 0;
        if (side === 0) return;
        e.preventDefault();
        onResize(width + side * grows * RESIZE_STEP_PX);
      }}
    />
  );
}
