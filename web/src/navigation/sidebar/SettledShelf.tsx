import { ChevronRight } from "lucide-react";
import { useState } from "react";
import type { Controller } from "../../controller/Controller";
import { useController, useStore } from "../../store/react";
import { classNames } from "../../ui/classNames";
import type { SidebarEntry } from "../status";
import { ShowMoreButton } from "./ShowMoreButton";
import { ThreadRow } from "./ThreadRow";

export const SHELF_FIRST = 10;
export const SHELF_STEP = 25;

export interface SettledShelfProps {
  shelfKey: string;
  entries: SidebarEntry[];
  activeId: string | null;
  now: number;
  showProject: boolean;
}

export function SettledShelf({ shelfKey, entries, activeId, now, showProject }: SettledShelfProps) {
  const controller = useController<Controller>();
  const open = useStore((s) => s.prefs.openShelves.includes(shelfKey));
  const [count, setCount] = useState(SHELF_FIRST);
  const shown = open ? entries.slice(0, count) : entries.filter((e) => e.session.sessionId === activeId);
  const remaining = open ? entries.length - shown.length : 0;
  return (
    <div className="mt-0.5">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => controller.toggleShelf(shelfKey)}
        className="flex h-7 w-full items-center gap-2 rounded-md pr-2 pl-[30px] text-xs text-subtle hover:bg-hover hover:text-fg"
      >
        <span>Settled</span>
        <span className="tabular-nums">{entries.length}</span>
        <span aria-hidden className="h-px flex-1 bg-line" />
        <ChevronRight aria-hidden size={12} className={classNames("transition-transform duration-150 motion-reduce:transition-none", open && "rotate-90")} />
      </button>
      {shown.length > 0 && (
        <ul className="flex flex-col">
          {shown.map((entry) => (
            <ThreadRow
              key={entry.session.sessionId}
              entry={entry}
              active={entry.session.sessionId === activeId}
              now={now}
              showProject={showProject}
              settled
            />
          ))}
        </ul>
      )}
      {remaining > 0 && (
        <ShowMoreButton label={`Show ${Math.min(SHELF_STEP, remaining)} more`} onClick={() => setCount((n) => n + SHELF_STEP)} />
      )}
    </div>
  );
}
