import { Command } from "cmdk";
import {
  Folder,
  FolderPlus,
  Layers,
  Monitor,
  Moon,
  PanelLeft,
  RefreshCw,
  RotateCcw,
  RotateCw,
  Search,
  SquarePen,
  Sun,
  ZoomIn,
  ZoomOut,
  type LucideIcon,
} from "lucide-react";
import { useMemo, type ReactNode } from "react";
import { agentInView } from "../../catalog/catalog";
import type { Controller } from "../../controller/Controller";
import { formatRelativeTime } from "../../format/format";
import { useController, useNow, useStore } from "../../store/react";
import { selectUpdates } from "../../desktop/UpdatesPopover";
import { Modal } from "../../ui/Dialog";
import { KeyCombo } from "../../ui/Kbd";
import { modKeyLabel } from "../../ui/platform";
import { ThreadStatusIcon } from "../ThreadStatusIcon";
import { actionEntries, projectEntries, threadEntries, type PaletteIcon, type PaletteOps } from "./paletteEntries";

const TITLE = "Search threads, projects and actions";

const icons: Readonly<Record<PaletteIcon, LucideIcon>> = {
  "square-pen": SquarePen,
  "folder-plus": FolderPlus,
  refresh: RefreshCw,
  layers: Layers,
  "panel-left": PanelLeft,
  monitor: Monitor,
  sun: Sun,
  moon: Moon,
  "zoom-in": ZoomIn,
  "zoom-out": ZoomOut,
  "rotate-ccw": RotateCcw,
  "rotate-cw": RotateCw,
  folder: Folder,
};

export function CommandPalette() {
  const controller = useController<Controller>();
  const open = useStore((s) => s.paletteOpen);
  return (
    <Modal
      open={open}
      onOpenChange={(next) => controller.setPaletteOpen(next)}
      title={TITLE}
      hideTitle
      bare
      className="top-[12%] w-[min(620px,calc(100%-16px))] overflow-hidden"
    >
      {open && <PaletteBody />}
    </Modal>
  );
}

function PaletteBody() {
  const controller = useController<Controller>();
  const groupBy = useStore((s) => s.prefs.groupBy);
  const updates = useStore(selectUpdates);
  const sessions = useStore((s) => s.sessions);
  const threads = useStore((s) => s.threads);
  const prefs = useStore((s) => s.prefs);
  const projects = useStore((s) => s.projects);
  const now = useNow(60_000);
  const agent = useStore((s) => agentInView(s.route.kind === "thread" ? s.route.sessionId : null));
  const actions = useMemo(() => actionEntries(groupBy, updates, agent), [groupBy, updates, agent]);
  const threadList = useMemo(() => threadEntries({ sessions, threads, prefs }), [sessions, threads, prefs]);
  const projectList = useMemo(() => projectEntries(projects), [projects]);
  const ops = controller as unknown as PaletteOps;
  const choose = (run: () => void) => {
    controller.setPaletteOpen(false);
    run();
  };
  return (
    <Command label={TITLE} loop className="flex flex-col">
      <div className="flex h-12 items-center gap-2.5 border-b border-line px-4">
        <Search aria-hidden size={16} className="shrink-0 text-subtle" />
        <Command.Input autoFocus placeholder={TITLE} className="h-full min-w-0 flex-1 bg-transparent text-[15px] text-fg outline-none placeholder:text-subtle" />
      </div>
      <Command.List className="max-h-[min(440px,62vh)] overflow-y-auto p-1.5 [&_[cmdk-group-heading]]:px-2.5 [&_[cmdk-group-heading]]:pt-2 [&_[cmdk-group-heading]]:pb-1 [&_[cmdk-group-heading]]:text-xs [&_[cmdk-group-heading]]:text-subtle">
        <Command.Empty className="px-3 py-6 text-center text-sm text-muted">Nothing matches that search.</Command.Empty>
        <Command.Group heading="Actions">
          {actions.map((entry) => {
            const Icon = icons[entry.icon];
            return (
              <PaletteItem
                key={entry.value}
                value={entry.value}
                keywords={entry.keywords}
                icon={<Icon size={15} />}
                hint={entry.keys ? <KeyCombo keys={[modKeyLabel, ...entry.keys]} /> : undefined}
                onSelect={() => choose(() => entry.run(ops))}
              >
                <span className="truncate">{entry.content}</span>
              </PaletteItem>
            );
          })}
        </Command.Group>
        {threadList.length > 0 && (
          <Command.Group heading="Threads">
            {threadList.map((entry) => (
              <PaletteItem
                key={entry.session.sessionId}
                value={entry.value}
                keywords={entry.keywords}
                icon={
                  entry.status === "idle" ? (
                    <span aria-hidden className="size-[7px] rounded-full bg-line-strong" />
                  ) : (
                    <ThreadStatusIcon status={entry.status} />
                  )
                }
                hint={formatRelativeTime(entry.session.activityAt, now)}
                onSelect={() => choose(() => controller.openThread(entry.session.sessionId))}
              >
                <span className="truncate">{entry.title}</span>
                {entry.place && <span className="shrink-0 truncate text-xs text-subtle">{entry.place}</span>}
              </PaletteItem>
            ))}
          </Command.Group>
        )}
        {projectList.length > 0 && (
          <Command.Group heading="Projects">
            {projectList.map((entry) => (
              <PaletteItem
                key={entry.project.cwd}
                value={entry.value}
                icon={<Folder size={15} />}
                onSelect={() => choose(() => controller.newThread(entry.project.cwd))}
              >
                <span className="shrink-0 truncate">New thread in {entry.project.displayName}</span>
                <span className="min-w-0 truncate text-xs text-subtle">{entry.project.cwd}</span>
              </PaletteItem>
            ))}
          </Command.Group>
        )}
      </Command.List>
    </Command>
  );
}

export interface PaletteItemProps {
  value: string;
  keywords?: string[];
  icon: ReactNode;
  hint?: ReactNode;
  onSelect: () => void;
  children: ReactNode;
}

export function PaletteItem({ value, keywords, icon, hint, onSelect, children }: PaletteItemProps) {
  return (
    <Command.Item
      value={value}
      keywords={keywords}
      onSelect={onSelect}
      className="flex h-9 cursor-default items-center gap-2.5 rounded-lg px-2.5 text-sm text-fg data-[selected=true]:bg-hover"
    >
      <span className="flex size-4 shrink-0 items-center justify-center text-muted">{icon}</span>
      <span className="flex min-w-0 flex-1 items-center gap-2">{children}</span>
      {hint && <span className="shrink-0 text-xs text-subtle">{hint}</span>}
    </Command.Item>
  );
}
