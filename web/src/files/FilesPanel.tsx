import { ListTree, X } from "lucide-react";
import { defaultPanel } from "./types";
import { fileKey } from "../controller/liveEvents";
import { shallowEqual, useStore } from "../store/react";
import { fileName } from "../thread/links/fileLinks";
import { IconButton, Tooltip, classNames } from "../ui";
import { FileTree } from "./FileTree";
import { FileViewer } from "./FileViewer";
import { FilesResizer } from "./FilesResizer";
import { fileIcon } from "./fileIcon";
import { useFilesController } from "./ops";

/** The files panel of a project thread: header with the tree toggle and tabs, then tree or file. */
export function FilesPanel({ sessionId, root }: { sessionId: string; root: string }) {
  const controller = useFilesController();
  const panel = useStore((s) => s.filePanels[sessionId] ?? defaultPanel, shallowEqual);
  const width = useStore((s) => s.prefs.filesWidth);
  const treeShown = panel.tree || panel.active === null;
  const treeLabel = treeShown ? "Back to the open file" : "Show files";
  return (
    <aside aria-label="Files" className="relative flex h-full min-h-0 shrink-0 flex-col border-l border-line bg-bg" style={{ width: `min(${width}px, 70%)` }}>
      <FilesResizer />
      <div data-drag-region className="flex h-12 shrink-0 items-center gap-1 border-b border-line px-2">
        <div data-no-drag className="flex min-w-0 flex-1 items-center gap-1">
          <Tooltip label={treeLabel}>
            <IconButton label={treeLabel} active={treeShown} disabled={panel.active === null} onClick={() => controller.showFileTree(sessionId, !treeShown)}>
              <ListTree size={15} aria-hidden />
            </IconButton>
          </Tooltip>
          <div role="tablist" aria-label="Open files" className="flex min-w-0 flex-1 items-center gap-0.5 overflow-x-auto">
            {panel.tabs.map((path) => (
              <FileTab key={path} sessionId={sessionId} root={root} path={path} selected={!treeShown && panel.active === path} />
            ))}
          </div>
          <Tooltip label="Close files">
            <IconButton label="Close files" onClick={() => controller.toggleFiles(false)}>
              <X size={15} aria-hidden />
            </IconButton>
          </Tooltip>
        </div>
      </div>
      {treeShown || panel.active === null ? (
        <FileTree sessionId={sessionId} root={root} />
      ) : (
        <FileViewer key={panel.active} sessionId={sessionId} root={root} path={panel.active} line={panel.line} />
      )}
    </aside>
  );
}

function FileTab({ sessionId, root, path, selected }: { sessionId: string; root: string; path: string; selected: boolean }) {
  const controller = useFilesController();
  const dirty = useStore((s) => fileKey(root, path) in s.fileDrafts);
  const name = fileName(path);
  const close = () => {
    if (dirty && !window.confirm(`Discard your unsaved changes to ${name}?`)) return;
    controller.closeFile(sessionId, path);
  };
  return (
    <div
      role="tab"
      aria-selected={selected}
      title={path}
      className={classNames("group flex h-7 max-w-[200px] shrink-0 items-center rounded-md text-xs", selected ? "bg-active text-fg" : "text-muted hover:bg-hover")}
    >
      <button type="button" className="flex min-w-0 items-center gap-1.5 pl-2 pr-1" onClick={() => controller.activateFile(sessionId, path)}>
        {fileIcon(name)}
        <span className="truncate">{name}</span>
      </button>
      <button
        type="button"
        aria-label={dirty ? `${name} has unsaved changes. Close` : `Close ${name}`}
        onClick={close}
        className="mr-0.5 flex size-5 shrink-0 items-center justify-center rounded hover:bg-hover"
      >
        {dirty ? (
          <>
            <span aria-hidden className="size-1.5 rounded-full bg-accent group-hover:hidden" />
            <X size={12} aria-hidden className="hidden group-hover:block" />
          </>
        ) : (
          <X size={12} aria-hidden />
        )}
      </button>
    </div>
  );
}
