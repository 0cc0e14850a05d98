import { FolderPlus } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { Controller } from "../../controller/Controller";
import { useController, useNow, useStore } from "../../store/react";
import { IconButton } from "../../ui/Button";
import { Tooltip } from "../../ui/Tooltip";
import { classNames } from "../../ui/classNames";
import { byActivity, groupByProject, groupByStatus, settledEntries, type SidebarEntry } from "../status";
import { useSidebarEntries } from "../useSidebarEntries";
import { GroupByMenu } from "./GroupByMenu";
import { ProjectSection } from "./ProjectSection";
import { SettledShelf } from "./SettledShelf";
import { NoProjects, SidebarSkeleton } from "./SidebarEmpty";
import { ThreadSection } from "./ThreadSection";

export const DRAG_THRESHOLD_PX = 6;
const END = "end";
type DropTarget = string | typeof END | null;

/** The drop target under a point: the end zone, a project section's cwd, or nothing. */
export function dropTargetAt(x: number, y: number, doc: Document = document): DropTarget {
  const stack = typeof doc.elementsFromPoint === "function" ? doc.elementsFromPoint(x, y) : [];
  for (const element of stack) {
    if (element.closest("[data-project-end-drop]")) return END;
    const cwd = element.closest("[data-project-cwd]")?.getAttribute("data-project-cwd");
    if (cwd) return cwd;
  }
  return null;
}

const isChat = (e: SidebarEntry) => e.session.mode === "chat" || e.session.mode === "image";

export function SidebarHistory() {
  const controller = useController<Controller>();
  const loaded = useStore((s) => s.sessionsLoaded);
  const projects = useStore((s) => s.projects);
  const groupBy = useStore((s) => s.prefs.groupBy);
  const collapsedProjects = useStore((s) => s.prefs.collapsedProjects);
  const { entries, activeId } = useSidebarEntries();
  const now = useNow(30_000);

  const chats = useMemo(() => entries.filter(isChat).sort((a, b) => byActivity(a.session, b.session)), [entries]);
  const projectThreads = useMemo(() => entries.filter((e) => !isChat(e)), [entries]);
  const projectGroups = useMemo(() => groupByProject(projects, projectThreads), [projects, projectThreads]);
  const statusGroups = useMemo(() => groupByStatus(projectThreads), [projectThreads]);
  const shelf = useMemo(() => settledEntries(projectThreads), [projectThreads]);

  // Dragging a project header to reorder.
  const [dragged, setDragged] = useState<string | null>(null);
  const [target, setTarget] = useState<DropTarget>(null);
  const swallowClick = useRef(false);
  const cleanup = useRef<(() => void) | null>(null);
  useEffect(() => () => cleanup.current?.(), []);

  const onHeaderPointerDown = useCallback(
    (cwd: string, event: ReactPointerEvent) => {
      if (event.button !== 0) return;
      if ((event.target as Element).closest("[data-no-reorder]")) return;
      const startX = event.clientX;
      const startY = event.clientY;
      let began = false;
      const move = (e: PointerEvent) => {
        if (!began) {
          if (Math.hypot(e.clientX - startX, e.clientY - startY) < DRAG_THRESHOLD_PX) return;
          began = true;
          swallowClick.current = true;
          setDragged(cwd);
        }
        const over = dropTargetAt(e.clientX, e.clientY);
        if (over !== null) setTarget(over);
      };
      const up = (e: PointerEvent) => {
        stop();
        setTimeout(() => {
          swallowClick.current = false;
        }, 0);
        if (!began) return;
        const over = dropTargetAt(e.clientX, e.clientY);
        if (over === END) void controller.reorderProjects(cwd, null);
        else if (over !== null && over !== cwd) void controller.reorderProjects(cwd, over);
        setDragged(null);
        setTarget(null);
      };
      const stop = () => {
        window.removeEventListener("pointermove", move);
        window.removeEventListener("pointerup", up);
        window.removeEventListener("pointercancel", up);
        cleanup.current = null;
      };
      cleanup.current?.();
      cleanup.current = stop;
      window.addEventListener("pointermove", move);
      window.addEventListener("pointerup", up);
      window.addEventListener("pointercancel", up);
    },
    [controller],
  );

  const onHeaderClickCapture = useCallback((event: React.MouseEvent) => {
    if (!swallowClick.current) return;
    event.preventDefault();
    event.stopPropagation();
  }, []);

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex h-9 shrink-0 items-center gap-1 px-3.5 pr-2">
        <h2 className="flex-1 text-xs font-medium text-subtle">History</h2>
        <GroupByMenu />
        <Tooltip label="Add project">
          <IconButton label="Add project" size="xs" onClick={() => controller.setAddProjectOpen(true)}>
            <FolderPlus size={14} />
          </IconButton>
        </Tooltip>
      </div>
      <nav aria-label="Threads" className="min-h-0 flex-1 overflow-y-auto px-1.5 pb-3">
        {!loaded ? (
          <SidebarSkeleton />
        ) : (
          <>
            <ThreadSection label="Chats" entries={chats} activeId={activeId} now={now} cap showProject={false} />
            <h3 className="px-2.5 pb-1 text-xs font-medium text-subtle">{groupBy === "status" ? "Projects by status" : "Projects"}</h3>
            {projects.length === 0 ? (
              <NoProjects />
            ) : groupBy === "status" ? (
              <>
                {statusGroups.map((group) => (
                  <ThreadSection key={group.id} label={group.label} entries={group.entries} activeId={activeId} now={now} cap={group.id === "idle"} />
                ))}
                {shelf.length > 0 && <SettledShelf shelfKey="status" entries={shelf} activeId={activeId} now={now} showProject />}
              </>
            ) : (
              <>
                {projectGroups.map((group) => (
                  <ProjectSection
                    key={group.project.cwd}
                    group={group}
                    collapsed={collapsedProjects.includes(group.project.cwd)}
                    activeId={activeId}
                    now={now}
                    dragging={dragged === group.project.cwd}
                    dropTarget={dragged !== null && dragged !== group.project.cwd && target === group.project.cwd}
                    onHeaderPointerDown={onHeaderPointerDown}
                    onHeaderClickCapture={onHeaderClickCapture}
                  />
                ))}
                {dragged !== null && (
                  <div
                    data-project-end-drop
                    className={classNames(
                      "mx-2 mt-1 h-7 rounded-lg border border-dashed",
                      target === END ? "border-accent bg-hover" : "border-line",
                    )}
                  />
                )}
              </>
            )}
          </>
        )}
      </nav>
    </div>
  );
}
