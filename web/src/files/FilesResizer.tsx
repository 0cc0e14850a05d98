import { useRef, type KeyboardEvent, type PointerEvent } from "react";
import { useStore } from "../store/react";
import { FILES_WIDTH_DEFAULT } from "../controller/files";
import { useFilesController } from "./ops";

const STEP = 16;

/** The panel's left edge: drag, double-click or use the arrow keys to change its width. */
export function FilesResizer() {
  const controller = useFilesController();
  const width = useStore((s) => s.prefs.filesWidth);
  const drag = useRef<{ x: number; width: number } | null>(null);
  const stop = () => {
    drag.current = null;
    document.body.style.cursor = "";
  };
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize files"
      aria-valuenow={width}
      tabIndex={0}
      className="absolute inset-y-0 -left-[3px] z-(--z-resize) w-1.5 cursor-col-resize outline-none hover:bg-accent/35 focus-visible:bg-accent/35"
      onPointerDown={(e: PointerEvent<HTMLDivElement>) => {
        e.currentTarget.setPointerCapture?.(e.pointerId);
        document.body.style.cursor = "col-resize";
        drag.current = { x: e.clientX, width };
      }}
      onPointerMove={(e) => {
        if (drag.current) controller.setFilesWidth(drag.current.width - (e.clientX - drag.current.x));
      }}
      onPointerUp={stop}
      onPointerCancel={stop}
      onDoubleClick={() => controller.setFilesWidth(FILES_WIDTH_DEFAULT)}
      onKeyDown={(e: KeyboardEvent) => {
        if (e.key === "ArrowLeft") controller.setFilesWidth(width + STEP);
        else if (e.key === "ArrowRight") controller.setFilesWidth(width - STEP);
        else return;
        e.preventDefault();
      }}
    />
  );
}
