import { useRef } from "react";
import type { Controller } from "../../controller/Controller";
import { SIDEBAR_WIDTH_DEFAULT } from "../../controller/actions";
import { useController } from "../../store/react";

export const RESIZE_STEP_PX = 16;

export function SidebarResizer() {
  const controller = useController<Controller>();
  const drag = useRef<{ x: number; width: number } | null>(null);
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize sidebar"
      tabIndex={0}
      className="absolute inset-y-0 -right-[3px] z-[var(--z-resize)] w-1.5 cursor-col-resize outline-none hover:bg-accent/35 focus-visible:bg-accent/35"
      onPointerDown={(e) => {
        e.preventDefault();
        drag.current = { x: e.clientX, width: controller.state.prefs.sidebarWidth };
        e.currentTarget.setPointerCapture?.(e.pointerId);
        document.body.style.cursor = "col-resize";
      }}
      onPointerMove={(e) => {
        if (drag.current === null) return;
        controller.setSidebarWidth(drag.current.width + e.clientX - drag.current.x);
      }}
      onPointerUp={() => {
        drag.current = null;
        document.body.style.cursor = "";
      }}
      onPointerCancel={() => {
        drag.current = null;
        document.body.style.cursor = "";
      }}
      onDoubleClick={() => controller.setSidebarWidth(SIDEBAR_WIDTH_DEFAULT)}
      onKeyDown={(e) => {
        const step = e.key === "ArrowLeft" ? -RESIZE_STEP_PX : e.key === "ArrowRight" ? RESIZE_STEP_PX : 0;
        if (step === 0) return;
        e.preventDefault();
        controller.setSidebarWidth(controller.state.prefs.sidebarWidth + step);
      }}
    />
  );
}
