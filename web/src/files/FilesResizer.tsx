import { useStore } from "../store/react";
import { FILES_WIDTH_DEFAULT, FILES_WIDTH_MAX, FILES_WIDTH_MIN } from "../controller/files";
import { ColumnResizer } from "../ui/ColumnResizer";
import { useFilesController } from "./ops";

/** The panel's left edge: dragging or ArrowLeft widens it, ArrowRight narrows it. */
export function FilesResizer() {
  const controller = useFilesController();
  const width = useStore((s) => s.prefs.filesWidth);
  return (
    <ColumnResizer
      label="Resize files"
      width={width}
      min={FILES_WIDTH_MIN}
      max={FILES_WIDTH_MAX}
      defaultWidth={FILES_WIDTH_DEFAULT}
      grows={-1}
      onResize={(px) => controller.setFilesWidth(px)}
      className="-left-[3px]"
    />
  );
}
