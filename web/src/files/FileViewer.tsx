import { Code, Eye, SquareArrowOutUpRight } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { fileKey } from "../controller/liveEvents";
import { useStore } from "../store/react";
import { fileName, isMarkdownPath, type LineRange } from "../thread/links/fileLinks";
import { Button, IconButton, Spinner, Tooltip, classNames } from "../ui";
import { FileContent } from "./FileContent";
import { FileMessage } from "./FileMessage";
import { mayRunProgram } from "./fileKinds";
import { useFilesController } from "./ops";
import type { FileRecord } from "./types";

interface ReadError {
  message: string;
  kind: string | null;
}

/** The title of a read failure: a missing file is told apart. */
export function readErrorTitle(error: ReadError): string {
  return error.kind === null && error.message.includes("does not exist") ? "This file is not there" : "Could not open this file";
}

export function FileViewer({ sessionId, root, path, line }: { sessionId: string; root: string; path: string; line: LineRange | null }) {
  const controller = useFilesController();
  const key = fileKey(root, path);
  const version = useStore((s) => s.fileVersions[key] ?? 0);
  const draft = useStore((s) => s.fileDrafts[key] ?? null);
  const saving = useStore((s) => Boolean(s.busy[`save:${key}`]));
  const saved = useStore((s) => s.fileSaves[key] ?? null);
  const [file, setFile] = useState<FileRecord | null>(null);
  const [error, setError] = useState<ReadError | null>(null);
  const [view, setView] = useState<"preview" | "source">(() => (draft !== null ? "source" : "preview"));
  const current = useRef(0);

  useEffect(() => {
    const ticket = ++current.current;
    setError(null);
    void controller.readFile(root, path).then((r) => {
      if (current.current !== ticket) return;
      if (r.ok) setFile(r.value);
      else setError({ message: r.message, kind: r.kind });
    });
    return () => {
      current.current++;
    };
  }, [controller, root, path, version]);

  // A save takes the place of the text read before it, before the browser paints: an edit made
  // before the file is read again starts from the saved text and its time, never from the old one.
  useLayoutEffect(() => {
    if (saved === null) return;
    setFile((f) => (f === null ? f : { ...f, content: saved.content, mtimeMs: saved.mtimeMs ?? f.mtimeMs }));
  }, [saved]);

  const markdown = isMarkdownPath(path) && file?.kind === "markdown" && !file.truncated;
  const external = file !== null && file.kind !== "text" && file.kind !== "markdown";
  const save = () => void controller.saveFile(root, path);
  const edit = (text: string) => controller.setFileDraft(root, path, file !== null && text === (file.content ?? "") ? null : text, file?.mtimeMs ?? null);
  const openExternally = () => {
    if (file === null) return;
    if (mayRunProgram(file.name, file.executable === true) && !window.confirm(`${file.name} is a program or script. Opening it may run it. Open it anyway?`)) return;
    void controller.openFileExternally(root, file.path);
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex h-9 shrink-0 items-center gap-2 border-b border-line px-3">
        <Breadcrumbs path={path} />
        {draft !== null && (
          <Button variant="accent" size="sm" className="h-6 px-2 text-xs" loading={saving} onClick={save}>
            Save
          </Button>
        )}
        {markdown && (
          <div role="radiogroup" aria-label="View" className="flex shrink-0 rounded-md bg-sunken p-0.5">
            <ViewButton label="Preview" checked={view === "preview"} onClick={() => setView("preview")}>
              <Eye size={13} aria-hidden />
            </ViewButton>
            <ViewButton label="Source" checked={view === "source"} onClick={() => setView("source")}>
              <Code size={13} aria-hidden />
            </ViewButton>
          </div>
        )}
        {external && (
          <Tooltip label="Open in the default app">
            <IconButton label="Open in the default app" size="xs" onClick={openExternally}>
              <SquareArrowOutUpRight size={14} aria-hidden />
            </IconButton>
          </Tooltip>
        )}
      </div>
      <div className="min-h-0 flex-1 overflow-auto">
        {error !== null ? (
          <FileMessage title={readErrorTitle(error)} detail={error.message} retry={() => controller.bumpFileVersion(root, path)} />
        ) : file !== null ? (
          <FileContent
            sessionId={sessionId}
            root={root}
            file={file}
            view={file.kind === "markdown" && !file.truncated ? view : "preview"}
            draft={draft?.content ?? null}
            line={line}
            onEdit={edit}
            onSave={save}
          />
        ) : (
          <p className="flex items-center justify-center gap-1 p-6 text-sm text-muted">
            <Spinner size={13} /> Opening
          </p>
        )}
      </div>
    </div>
  );
}

function ViewButton({ label, checked, onClick, children }: { label: string; checked: boolean; onClick(): void; children: ReactNode }) {
  return (
    <Tooltip label={label}>
      <button
        type="button"
        role="radio"
        aria-checked={checked}
        aria-label={label}
        onClick={onClick}
        className={classNames("flex h-5 w-6 items-center justify-center rounded text-muted", checked && "bg-raised text-fg shadow-btn")}
      >
        {children}
      </button>
    </Tooltip>
  );
}

function Breadcrumbs({ path }: { path: string }) {
  const pieces = path.split("/");
  return (
    <nav aria-label="Path" className="flex min-w-0 flex-1 items-center gap-1 text-xs">
      {pieces.map((piece, i) => {
        const last = i === pieces.length - 1;
        return (
          <span key={i} className={classNames("flex items-center gap-1", last ? "shrink-0" : "min-w-0")}>
            {i > 0 && <span className="text-line-strong">/</span>}
            <span className={last ? "text-fg" : "truncate text-subtle"}>{last ? fileName(path) : piece}</span>
          </span>
        );
      })}
    </nav>
  );
}
