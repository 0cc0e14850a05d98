import { ChevronRight, Folder, FolderOpen } from "lucide-react";
import { useEffect, useState } from "react";
import { treeFolderKey } from "../controller/files";
import { useStore } from "../store/react";
import { formatFileSize } from "../thread/links/fileLinks";
import { Button, Spinner, classNames } from "../ui";
import { fileIcon } from "./fileIcon";
import { useFilesController } from "./ops";
import type { ListEntry, Listing } from "./types";

export const TRUNCATED_LISTING = "More files here than the tree lists. Find one by name above.";

type LevelState = { status: "loading" } | { status: "ready"; listing: Listing } | { status: "failed"; message: string };

/** One folder's entries, listed when the level is first shown; `refresh` lists it again. */
export function FileTreeLevel({ sessionId, root, folder, depth, refresh }: { sessionId: string; root: string; folder: string; depth: number; refresh: number }) {
  const controller = useFilesController();
  const [state, setState] = useState<LevelState>({ status: "loading" });
  const [retry, setRetry] = useState(0);
  useEffect(() => {
    let live = true;
    void controller.listFiles(root, folder).then((r) => {
      if (!live) return;
      setState(r.ok ? { status: "ready", listing: r.value } : { status: "failed", message: r.message });
    });
    return () => {
      live = false;
    };
  }, [controller, root, folder, refresh, retry]);
  const indent = { paddingLeft: depth * 12 + 6 };
  if (state.status === "loading")
    return (
      <p style={indent} className="flex items-center gap-1 py-1 text-xs text-muted">
        <Spinner size={10} /> Loading
      </p>
    );
  if (state.status === "failed")
    return (
      <div style={indent} role="alert" className="flex items-center gap-2 py-1 pr-2 text-xs text-danger-text">
        <span className="min-w-0 break-words">{state.message}</span>
        <Button
          variant="ghost"
          size="sm"
          className="h-5 px-1.5 text-xs"
          onClick={() => {
            setState({ status: "loading" });
            setRetry((n) => n + 1);
          }}
        >
          Try again
        </Button>
      </div>
    );
  const { entries, truncated } = state.listing;
  if (entries.length === 0)
    return depth === 0 ? (
      <p style={indent} className="py-2 text-xs text-muted">
        This folder is empty.
      </p>
    ) : null;
  return (
    <div role="group">
      {entries.map((entry) =>
        entry.kind === "dir" ? (
          <FileTreeFolder key={entry.path} sessionId={sessionId} root={root} entry={entry} depth={depth} refresh={refresh} />
        ) : (
          <FileTreeFile key={entry.path} sessionId={sessionId} entry={entry} depth={depth} />
        ),
      )}
      {truncated && (
        <p style={indent} className="py-1 text-xs text-muted">
          {TRUNCATED_LISTING}
        </p>
      )}
    </div>
  );
}

export function FileTreeFolder({ sessionId, root, entry, depth, refresh }: { sessionId: string; root: string; entry: ListEntry; depth: number; refresh: number }) {
  const controller = useFilesController();
  const open = useStore((s) => Boolean(s.fileTreeOpen[treeFolderKey(root, entry.path)]));
  const Icon = open ? FolderOpen : Folder;
  return (
    <div role="treeitem" aria-expanded={open} aria-selected={false}>
      <button
        type="button"
        style={{ paddingLeft: depth * 12 + 4 }}
        onClick={() => controller.toggleTreeFolder(root, entry.path)}
        className="flex h-7 w-full items-center gap-1.5 pr-2 text-left text-[13px] hover:bg-hover"
      >
        <ChevronRight size={12} aria-hidden className={classNames("shrink-0 text-muted transition-transform duration-150 motion-reduce:transition-none", open && "rotate-90")} />
        <Icon size={14} aria-hidden className="shrink-0 text-muted" />
        <span className={classNames("truncate", entry.name.startsWith(".") ? "text-subtle" : "text-fg")}>{entry.name}</span>
      </button>
      {open && <FileTreeLevel sessionId={sessionId} root={root} folder={entry.path} depth={depth + 1} refresh={refresh} />}
    </div>
  );
}

export function FileTreeFile({ sessionId, entry, depth }: { sessionId: string; entry: ListEntry; depth: number }) {
  const controller = useFilesController();
  const current = useStore((s) => {
    const p = s.filePanels[sessionId];
    return p !== undefined && p.active === entry.path;
  });
  return (
    <button
      type="button"
      role="treeitem"
      aria-selected={current}
      aria-current={current ? "true" : undefined}
      style={{ paddingLeft: depth * 12 + 22 }}
      onClick={() => controller.openFile(sessionId, entry.path)}
      className={classNames("flex h-7 w-full items-center gap-1.5 pr-2 text-left text-[13px] hover:bg-hover", current && "bg-active")}
    >
      {fileIcon(entry.name)}
      <span className={classNames("min-w-0 flex-1 truncate", entry.name.startsWith(".") ? "text-subtle" : "text-fg")}>{entry.name}</span>
      <span className="shrink-0 text-[11px] text-subtle tabular-nums">{formatFileSize(entry.size)}</span>
    </button>
  );
}
