import type { Controller } from "../../controller/Controller";
import { SIDEBAR_WIDTH_DEFAULT, SIDEBAR_WIDTH_MAX, SIDEBAR_WIDTH_MIN } from "../../controller/actions";
import { useController, useStore } from "../../store/react";
import { ColumnResizer } from "../../ui/ColumnResizer";

export function SidebarResizer() {
  const controller = useController<Controller>();
  const width = useStore((s) => s.prefs.sidebarWidth);
  return (
    <ColumnResizer
      label="Resize sidebar"
      width={width}
      min={SIDEBAR_WIDTH_MIN}
      max={SIDEBAR_WIDTH_MAX}
      defaultWidth={SIDEBAR_WIDTH_DEFAULT}
      grows={1}
      onResize={(px) => controller.setSidebarWidth(px)}
      className="-right-[3px]"
    />
  );
}
