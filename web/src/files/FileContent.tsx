import { AudioLines } from "lucide-react";
import { useMemo } from "react";
import { dirName, formatFileSize, type LineRange } from "../thread/links/fileLinks";
import { workspaceFileLinks } from "../thread/links/fileLinkContext";
import { FileLinkContext } from "../thread/markdown/FileLinkContext";
import { MessageMarkdown } from "../thread/markdown/MessageMarkdown";
import { CodeView } from "./CodeView";
import { FileMessage } from "./FileMessage";
import { MarkdownEditor } from "./MarkdownEditor";
import { useFilesController } from "./ops";
import type { FileRecord } from "./types";

export interface FileContentProps {
  sessionId: string;
  root: string;
  file: FileRecord;
  view: "preview" | "source";
  draft: string | null;
  line: LineRange | null;
  onEdit(text: string): void;
  onSave(): void;
}

/** The body of an opened file, by its kind. */
export function FileContent({ sessionId, root, file, view, draft, line, onEdit, onSave }: FileContentProps) {
  const controller = useFilesController();
  const url = controller.fileUrl(root, file.path);
  const links = useMemo(
    () =>
      workspaceFileLinks({
        cwd: root,
        baseDir: dirName(file.path),
        open: (target) => controller.openFile(sessionId, target.path, target.line),
        rawUrl: (cwd, path) => controller.fileUrl(cwd, path),
      }),
    [controller, file.path, root, sessionId],
  );
  const text = file.content ?? "";
  switch (file.kind) {
    case "markdown":
      if (view === "preview")
        return (
          <FileLinkContext.Provider value={links}>
            <div className="mx-auto max-w-[72ch] px-6 py-5">
              <MessageMarkdown text={draft ?? text} />
            </div>
          </FileLinkContext.Provider>
        );
      if (!file.truncated) return <MarkdownEditor value={draft ?? text} onChange={onEdit} onSave={onSave} />;
      return <CodeView text={text} path={file.path} line={line} truncated />;
    case "text":
      return <CodeView text={text} path={file.path} line={line} truncated={file.truncated} />;
    case "image":
      return (
        <div className="file-checker flex h-full items-center justify-center p-6">
          <img src={url} alt={file.name} className="max-h-full max-w-full object-contain shadow-card" />
        </div>
      );
    case "video":
      return (
        <div className="flex h-full items-center justify-center bg-black">
          <video src={url} controls preload="metadata" className="max-h-full max-w-full object-contain" />
        </div>
      );
    case "audio":
      return (
        <div className="flex h-full flex-col items-center justify-center gap-4 p-6">
          <AudioLines size={28} aria-hidden className="text-muted" />
          <audio src={url} controls preload="metadata" className="w-full max-w-[28rem]" />
        </div>
      );
    case "pdf":
      return <iframe src={url} title={file.name} className="block h-full w-full border-0 bg-white" />;
    default:
      return (
        <FileMessage
          title="No preview for this file"
          detail={`${file.name} is a ${formatFileSize(file.size)} binary file. Open it in the app your system uses for it.`}
        />
      );
  }
}
