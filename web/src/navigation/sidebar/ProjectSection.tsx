import { ChevronRight, Folder, FolderOpen, Pin, SquarePen } from "lucide-react";
import { useState, type PointerEvent as ReactPointerEvent } from "react";
import type { Controller } from "../../controller/Controller";
import { useController } from "../../store/react";
import { IconButton } from "../../ui/Button";
import { Spinner } from "../../ui/Spinner";
import { Tooltip } from "../../ui/Tooltip";
import { classNames } from "../../ui/classNames";
import { isBusyStatus, type ProjectGroup } from "../status";
import { ProjectMenu } from "./ProjectMenu";
import { SettledShelf } from "./SettledShelf";
import { ShowMoreButton } from "./ShowMoreButton";
import { ThreadRow } from "./ThreadRow";

export const PROJECT_ROWS = 6;

/** How many rows a project shows in its short form: enough for every busy thread and the open one. */
export function shortRowCount(group: ProjectGroup, activeId: string | null): number {
  const active = group.entries.findIndex((e) => e.session.sessionId === activeId);
  const busy = group.entries.filter((e) => isBusyStatus(e.status)).length;
  return Math.max(PROJECT_ROWS, busy, active + 1);
}

export interface ProjectSectionProps {
  group: ProjectGroup;
  collapsed: boolean;
  activeId: string | null;
  now: number;
  dragging: boolean;
  dropTarget: boolean;
  onHeaderPointerDown: (cwd: string, event: ReactPointerEvent) => void;
  onHeaderClickCapture: (event: React.MouseEvent) => void;
}

export function ProjectSection(props: ProjectSectionProps) {
  const { group, collapsed, activeId, now, dragging, dropTarget } = props;
  const controller = useController<Controller>();
  const { project, entries, settled } = group;
  const [all, setAll] = useState(false);
  // Collapsing the section ends "show all": reopened, it starts again from the short list.
  if (collapsed && all) setAll(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const limit = shortRowCount(group, activeId);
  const shown = all ? entries : entries.slice(0, limit);
  const hidden = entries.length - shown.length;
  const name = project.displayName;
  return (
    <section aria-label={name} data-project-cwd={project.cwd} className={classNames("mb-1", dragging && "opacity-50")}>
      <div aria-hidden className={classNames("mx-2 h-0.5 rounded-full", dropTarget ? "bg-accent" : "bg-transparent")} />
      <div
        data-no-drag
        className="group/project relative flex h-8 cursor-grab items-center rounded-lg pr-1 hover:bg-hover"
        onPointerDown={(e) => props.onHeaderPointerDown(project.cwd, e)}
        onClickCapture={props.onHeaderClickCapture}
      >
        <button
          type="button"
          aria-expanded={!collapsed}
          title={project.cwd}
          onClick={() => controller.toggleProjectCollapsed(project.cwd)}
          className="flex h-full min-w-0 flex-1 cursor-grab items-center gap-1.5 pl-1.5 text-left text-sm font-medium text-fg outline-none focus-visible:ring-2 focus-visible:ring-accent rounded-lg"
        >
          <ChevronRight aria-hidden size={12} className={classNames("shrink-0 text-subtle transition-transform duration-150 motion-reduce:transition-none", !collapsed && "rotate-90")} />
          {collapsed ? <Folder aria-hidden size={14} className="shrink-0 text-muted" /> : <FolderOpen aria-hidden size={14} className="shrink-0 text-muted" />}
          <span className="truncate">{name}</span>
          {project.pinned && <Pin aria-label="Pinned" role="img" size={11} className="shrink-0 text-subtle" />}
          {collapsed && group.attention > 0 && (
            <span role="img" aria-label={`${group.attention} need you`} className="ml-1 size-1.5 shrink-0 rounded-full bg-warn" />
          )}
          {collapsed && group.attention === 0 && group.running > 0 && <Spinner size={10} label="Working" className="ml-1 text-accent-text" />}
        </button>
        <span
          data-no-reorder
          className={classNames(
            "items-center gap-0.5",
            menuOpen ? "flex" : "hidden group-hover/project:flex group-focus-within/project:flex",
          )}
        >
          <Tooltip label={`New thread in ${name}`}>
            <IconButton label={`New thread in ${name}`} size="xs" onClick={() => controller.newThread(project.cwd)}>
              <SquarePen size={14} />
            </IconButton>
          </Tooltip>
          <ProjectMenu project={project} onOpenChange={setMenuOpen} />
        </span>
      </div>
      {!collapsed && (
        <>
          {entries.length === 0 && settled.length === 0 ? (
            <button
              type="button"
              onClick={() => controller.newThread(project.cwd)}
              className="flex h-8 w-full items-center rounded-lg pl-[30px] text-left text-sm text-subtle hover:bg-hover hover:text-fg"
            >
              Start the first thread
            </button>
          ) : (
            <ul className="flex flex-col">
              {shown.map((entry) => (
                <ThreadRow key={entry.session.sessionId} entry={entry} active={entry.session.sessionId === activeId} now={now} />
              ))}
            </ul>
          )}
          {hidden > 0 && <ShowMoreButton label={`Show ${hidden} more`} onClick={() => setAll(true)} />}
          {all && entries.length > PROJECT_ROWS && <ShowMoreButton label="Show fewer" onClick={() => setAll(false)} />}
          {settled.length > 0 && (
            <SettledShelf shelfKey={`project:${project.cwd}`} entries={settled} activeId={activeId} now={now} showProject={false} />
          )}
        </>
      )}
    </section>
  );
}
