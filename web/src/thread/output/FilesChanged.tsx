import { FilePen } from "lucide-react";
import { memo, useEffect, useMemo, useRef, useState } from "react";
import type { ThreadItem } from "../../fold/types";
import { baseName } from "../../format/format";
import { useController, useStore, type ControllerLike } from "../../store/react";
import { Button, PopoverAnchor, PopoverContent, PopoverRoot, classNames } from "../../ui";
import { resolveFileLink, type LineRange } from "../links/fileLinks";
import { diffStats, toolCallDiff, type ToolDiff } from "../tools/toolCallDiff";
import { CombinedDiffView, DiffCounts } from "./DiffView";

export interface FileChange {
  path: string;
  added: number;
  removed: number;
  diffs: ToolDiff[];
}

/** What file actions read of the controller; opening files comes with the files panel. */
export interface FileOpener extends ControllerLike {
  openFile(sessionId: string, path: string, line?: LineRange | null): unknown;
}

const diffsByItem = new WeakMap<ThreadItem, ToolDiff | null>();

/** The diff of a tool-call item, computed once per item object. */
export function itemDiff(item: ThreadItem): ToolDiff | null {
  let diff = diffsByItem.get(item);
  if (diff === undefined) {
    diff = toolCallDiff(item);
    diffsByItem.set(item, diff);
  }
  return diff;
}

/** A turn's diffs grouped by file, in the order of each file's first diff. */
export function fileChanges(entries: readonly ThreadItem[]): FileChange[] {
  const groups = new Map<string, FileChange>();
  for (const item of entries) {
    if (item.kind !== "toolCall") continue;
    const diff = itemDiff(item);
    if (diff === null) continue;
    const key = diff.path ?? `\u0000${item.itemId}`;
    let group = groups.get(key);
    if (!group) {
      group = { path: diff.path ?? "file", added: 0, removed: 0, diffs: [] };
      groups.set(key, group);
    }
    const stats = diffStats(diff);
    group.added += stats.added;
    group.removed += stats.removed;
    group.diffs.push(diff);
  }
  return [...groups.values()];
}

export const FilesChanged = memo(function FilesChanged({
  entries,
  className,
  sessionId,
}: {
  entries: readonly ThreadItem[];
  className?: string;
  sessionId?: string | null;
}) {
  const changes = useMemo(() => fileChanges(entries), [entries]);
  if (changes.length === 0) return null;
  return (
    <div className={classNames("flex flex-wrap items-center gap-1.5", className)} role="group" aria-label="Files changed">
      <span className="mr-1 text-xs text-subtle">Files changed</span>
      {changes.map((change, index) => (
        <FileChangeChip key={`${change.path}:${index}`} change={change} sessionId={sessionId ?? null} />
      ))}
    </div>
  );
});

const closeDelayMs = 140;

export function FileChangeChip({ change, sessionId }: { change: FileChange; sessionId: string | null }) {
  const controller = useController<FileOpener>();
  const cwd = useStore((s) => (sessionId ? (s.sessions[sessionId]?.cwd ?? null) : null));
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancelClose = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  const closeSoon = () => {
    cancelClose();
    timer.current = setTimeout(() => {
      timer.current = null;
      setOpen(false);
    }, closeDelayMs);
  };
  useEffect(() => cancelClose, []);

  const link = cwd ? resolveFileLink(change.path, cwd) : null;
  const resolved = link !== null && link.path !== "" ? link : null;
  const canOpen = resolved !== null && sessionId !== null;

  return (
    <PopoverRoot open={open} onOpenChange={setOpen}>
      <PopoverAnchor asChild>
        <button
          type="button"
          title={change.path}
          aria-expanded={open}
          className="inline-flex h-7 items-center gap-1.5 rounded-md bg-raised px-2 text-xs shadow-btn hover:bg-hover"
          onPointerEnter={() => {
            cancelClose();
            setOpen(true);
          }}
          onPointerLeave={closeSoon}
          onClick={() => setOpen((value) => !value)}
        >
          <FilePen size={13} className="text-subtle" aria-hidden />
          <span className="max-w-[16rem] truncate">{baseName(change.path)}</span>
          <DiffCounts added={change.added} removed={change.removed} />
        </button>
      </PopoverAnchor>
      <PopoverContent
        align="start"
        sideOffset={6}
        keepFocus
        className="max-h-[60vh] w-[min(560px,calc(100vw-32px))]"
        onPointerEnter={cancelClose}
        onPointerLeave={closeSoon}
      >
        {resolved !== null && (
          <div className="mb-2 flex items-center justify-between gap-2">
            <span className="truncate font-mono text-xs text-muted">{resolved.path}</span>
            {canOpen && (
              <Button
                size="sm"
                variant="ghost"
                onClick={() => {
                  setOpen(false);
                  controller.openFile(sessionId, resolved.path);
                }}
              >
                Open file
              </Button>
            )}
          </div>
        )}
        <CombinedDiffView diffs={change.diffs} />
      </PopoverContent>
    </PopoverRoot>
  );
}
