import { useState } from "react";
import type { SidebarEntry } from "../status";
import { ShowMoreButton } from "./ShowMoreButton";
import { ThreadRow } from "./ThreadRow";

export const SECTION_CAP = 30;

export interface ThreadSectionProps {
  label: string;
  entries: SidebarEntry[];
  activeId: string | null;
  now: number;
  cap?: boolean;
  showProject?: boolean;
}

export function ThreadSection({ label, entries, activeId, now, cap = false, showProject = true }: ThreadSectionProps) {
  const [all, setAll] = useState(false);
  const shown = cap && !all ? entries.slice(0, SECTION_CAP) : entries;
  const hidden = entries.length - shown.length;
  return (
    <section aria-label={label} className="mb-3">
      <h3 className="flex items-center gap-1.5 px-2.5 pb-1 text-xs font-medium text-subtle">
        {label}
        <span className="tabular-nums text-subtle/80">{entries.length}</span>
      </h3>
      <ul className="flex flex-col">
        {shown.map((entry) => (
          <ThreadRow
            key={entry.session.sessionId}
            entry={entry}
            active={entry.session.sessionId === activeId}
            now={now}
            showProject={showProject}
          />
        ))}
      </ul>
      {hidden > 0 && <ShowMoreButton label={`Show ${hidden} more`} onClick={() => setAll(true)} />}
    </section>
  );
}
