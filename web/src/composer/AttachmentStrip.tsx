import { FileText } from "lucide-react";
import { useState } from "react";
import { classNames } from "../ui";
import { Lightbox } from "./Lightbox";

export interface StripFile {
  name: string;
  kind: string;
  url?: string;
}

/** The attachments of a sent message, right-aligned above its bubble. */
export function AttachmentStrip({ files, className }: { files: readonly StripFile[]; className?: string }) {
  const [open, setOpen] = useState<StripFile | null>(null);
  if (files.length === 0) return null;
  return (
    <div className={classNames("flex flex-wrap justify-end gap-2", className)}>
      {files.map((file, index) =>
        file.kind === "image" && file.url ? (
          <button
            key={index}
            type="button"
            aria-label={`Open ${file.name}`}
            onClick={() => setOpen(file)}
            className="overflow-hidden rounded-xl ring-1 ring-line"
          >
            <img src={file.url} alt={file.name} className="max-h-44 w-auto object-contain" />
          </button>
        ) : (
          <span key={index} className="flex h-8 max-w-[220px] items-center gap-1.5 rounded-lg bg-sunken px-2.5 text-sm ring-1 ring-line">
            <FileText size={14} className="shrink-0 text-muted" aria-hidden />
            <span className="truncate">{file.name}</span>
          </span>
        ),
      )}
      {open?.url && <Lightbox name={open.name} url={open.url} onClose={() => setOpen(null)} />}
    </div>
  );
}
