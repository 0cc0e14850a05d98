// Pieces of window chrome the views place in their headers and over the boot screens.

import { PanelLeftOpen } from "lucide-react";
import type { HTMLAttributes, ReactNode } from "react";
import { useAppController } from "../app/useAppController";
import { useStore } from "../store/react";
import { IconButton } from "../ui/Button";
import { Tooltip } from "../ui/Tooltip";
import { classNames } from "../ui/classNames";
import { modKeyLabel } from "../ui/platform";
import { dragRegionProps } from "./frame";
import { useTitlebarOverlay, useWindowFrame } from "./WindowFrameProvider";

/** Keeps header content clear of the caption buttons (three of 46 px) at the end of a header row. */
export function CaptionSpacer() {
  const frame = useWindowFrame();
  if (!frame) return null;
  return <span aria-hidden data-caption-spacer className="-mr-3 w-[138px] shrink-0 self-stretch" />;
}

/** Room for an overlay title bar's own controls at the start of a header, while the sidebar is collapsed. */
export function OverlaySpacer() {
  const overlay = useTitlebarOverlay();
  const collapsed = useStore((s) => s.prefs.sidebarCollapsed);
  if (!overlay || !collapsed) return null;
  return <span aria-hidden data-overlay-spacer className="w-[68px] shrink-0" />;
}

export function ShowSidebarButton() {
  const controller = useAppController();
  const collapsed = useStore((s) => s.prefs.sidebarCollapsed);
  if (!collapsed) return null;
  return (
    <Tooltip label="Show sidebar" shortcut={[modKeyLabel, "B"]}>
      <IconButton label="Show sidebar" onClick={() => controller.toggleSidebar()}>
        <PanelLeftOpen size={16} aria-hidden />
      </IconButton>
    </Tooltip>
  );
}

export interface PageHeaderProps extends HTMLAttributes<HTMLElement> {
  children?: ReactNode;
}

/** A page's 48 px header: a drag region holding the spacers, the show-sidebar button and its content. */
export function PageHeader({ children, className, ...rest }: PageHeaderProps) {
  return (
    <header
      data-drag-region
      {...dragRegionProps("deep")}
      className={classNames("flex h-12 shrink-0 items-center gap-2 px-3", className)}
      {...rest}
    >
      <OverlaySpacer />
      <ShowSidebarButton />
      {children}
      <CaptionSpacer />
    </header>
  );
}

/** An invisible strip across the top of the window that drags it, laid over the boot screens. */
export function WindowDragStrip() {
  const frame = useWindowFrame();
  const overlay = useTitlebarOverlay();
  if (!frame && !overlay) return null;
  return (
    <div
      aria-hidden
      data-drag-region
      {...dragRegionProps("self")}
      className="fixed inset-x-0 top-0 z-[var(--z-titlebar)] h-12"
    />
  );
}
