import { FileText, X } from "lucide-react";
import { useState } from "react";
import type { Attachment } from "./attachments";
import { formatBytes } from "./attachments";
import { Lightbox } from "./Lightbox";

/** The attachments waiting above the text field: image thumbnails and file chips, each removable. */
export function ComposerAttachments({ files, onRemove }: { files: readonly Attachment[]; onRemove: (id: string) => void }) {
  const [open, setOpen] = useState<Attachment | null>(null);
  if (files.length === 0) return null;
  return (
    <div className="flex flex-wrap gap-2 px-3 pt-3">
      {files.map((file) => (
        <div key={file.id} className="group/att relative">
          {file.kind === "image" && file.url ? (
            <button
              type="button"
              aria-label={`Open ${file.name}`}
              onClick={() => setOpen(file)}
              className="block size-16 overflow-hidden rounded-lg bg-sunken ring-1 ring-line"
            >
              <img src={file.url} alt="" className="size-full object-cover" />
            </button>
          ) : (
            <div className="flex h-10 max-w-[220px] items-center gap-2 rounded-lg bg-sunken px-2.5 ring-1 ring-line">
              <FileText size={15} className="shrink-0 text-muted" aria-hidden />
              <span className="min-w-0 truncate text-sm">{file.name}</span>
              <span className="shrink-0 text-xs text-subtle">{formatBytes(file.size)}</span>
            </div>
          )}
          <button
            type="button"
            aria-label={`Remove ${file.name}`}
            onClick={() => onRemove(file.id)}
            className="absolute -top-1.5 -right-1.5 flex size-5 items-center justify-center rounded-full bg-inverse text-inverse-fg opacity-0 shadow-btn transition-opacity duration-100 group-hover/att:opacity-100 focus-visible:opacity-100"
          >
            <X size={11} aria-hidden />
          </button>
        </div>
      ))}
      {open?.url && <Lightbox name={open.name} url={open.url} onClose={() => setOpen(null)} />}
    </div>
  );
}
