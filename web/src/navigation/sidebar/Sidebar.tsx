import { Image as ImageIcon, MessageCircle, PanelLeft, Search, SquarePen } from "lucide-react";
import type { ReactNode } from "react";
import type { Controller } from "../../controller/Controller";
import { dragRegionProps } from "../../desktop/frame";
import { useController, useStore } from "../../store/react";
import type { AppState } from "../../store/state";
import { AppMark } from "../../ui/AppMark";
import { IconButton } from "../../ui/Button";
import { KeyCombo } from "../../ui/Kbd";
import { Tooltip } from "../../ui/Tooltip";
import { classNames } from "../../ui/classNames";
import { modKeyLabel } from "../../ui/platform";
import { SidebarFooter } from "./SidebarFooter";
import { SidebarHistory } from "./SidebarHistory";
import { SidebarResizer } from "./SidebarResizer";

export function Sidebar() {
  const width = useStore((s) => s.prefs.sidebarWidth);
  return (
    <aside
      aria-label="Sidebar"
      style={{ width }}
      className="@container relative flex h-full shrink-0 flex-col border-r border-line bg-sidebar"
    >
      <SidebarHeader />
      <SidebarHistory />
      <SidebarFooter />
      <SidebarResizer />
    </aside>
  );
}

const routeKind = (s: AppState) => s.route.kind;

export function SidebarHeader() {
  const controller = useController<Controller>();
  const kind = useStore(routeKind);
  return (
    <div data-drag-region {...dragRegionProps("deep")} className="shrink-0 px-2 pt-2.5 pb-1">
      <div className="flex h-8 items-center gap-2 pl-1.5">
        <AppMark size={20} />
        <span className="text-sm font-semibold tracking-[-0.01em] text-fg">Ostravine</span>
        <span className="flex-1" />
        <Tooltip label="Hide sidebar" shortcut={[modKeyLabel, "B"]}>
          <IconButton label="Hide sidebar" size="sm" onClick={() => controller.toggleSidebar()}>
            <PanelLeft size={16} />
          </IconButton>
        </Tooltip>
      </div>
      <div className="mt-1.5 flex flex-col gap-px">
        <NavButton
          icon={<MessageCircle size={16} />}
          label="New chat"
          keys={[modKeyLabel, "Shift", "O"]}
          active={kind === "chat" || kind === "home"}
          onClick={() => controller.newChat()}
        />
        <NavButton icon={<SquarePen size={16} />} label="New project thread" active={kind === "new"} onClick={() => controller.newThread(null)} />
        <NavButton icon={<ImageIcon size={16} />} label="New image" active={kind === "image"} onClick={() => controller.newImage()} />
        <NavButton icon={<Search size={16} />} label="Search" keys={[modKeyLabel, "K"]} active={false} onClick={() => controller.setPaletteOpen(true)} />
      </div>
    </div>
  );
}

export interface NavButtonProps {
  icon: ReactNode;
  label: string;
  keys?: string[];
  active: boolean;
  onClick: () => void;
}

export function NavButton({ icon, label, keys, active, onClick }: NavButtonProps) {
  return (
    <button
      type="button"
      aria-current={active ? "page" : undefined}
      onClick={onClick}
      className={classNames(
        "group/nav flex h-8 w-full items-center gap-2.5 rounded-lg px-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-accent",
        active ? "bg-active text-fg" : "text-muted hover:bg-hover hover:text-fg",
      )}
    >
      <span className="flex size-4 shrink-0 items-center justify-center">{icon}</span>
      <span className="flex-1 truncate text-left">{label}</span>
      {keys && (
        <span className="hidden @[16rem]:group-hover/nav:flex">
          <KeyCombo keys={keys} />
        </span>
      )}
    </button>
  );
}
