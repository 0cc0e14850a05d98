import { memo, useCallback, useRef, useState } from "react";
import type { OutputPage as ServerPage } from "../../api/client";
import { errorMessage } from "../../api/errors";
import { useController } from "../../store/react";
import type { ControllerLike } from "../../store/react";
import { Button } from "../../ui";
import { formatBytes, stripTerminalEscapes, type StoredOutput } from "./storedOutput";

/** What the viewer reads of the controller. */
export interface OutputReader extends ControllerLike {
  readOutput(sessionId: string, itemId: string, outputId: string, offset?: number): Promise<ServerPage>;
}

export const outputPageBytes = 4 * 1024 * 1024;

interface LoadedPage {
  text: string;
  next: number;
  eof: boolean;
}

export interface OutputViewerProps {
  text: string;
  truncated?: boolean;
  label?: string;
  stored?: StoredOutput | null;
}

export const OutputViewer = memo(function OutputViewer({ text, truncated = false, label, stored = null }: OutputViewerProps) {
  const controller = useController<OutputReader>();
  const [page, setPage] = useState<LoadedPage | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const busy = useRef(false);

  const usable = truncated && stored !== null && stored.ref.availability !== "unavailable" ? stored : null;
  const total = typeof usable?.ref.byteLen === "number" ? usable.ref.byteLen : null;

  const load = useCallback(async () => {
    if (usable === null || busy.current) return;
    busy.current = true;
    setLoading(true);
    setError(null);
    let body = page?.text ?? "";
    let offset = page?.next ?? 0;
    const limit = offset + outputPageBytes;
    let eof = false;
    try {
      while (!eof && offset < limit) {
        const next = await controller.readOutput(usable.sessionId, usable.itemId, usable.ref.id, offset);
        const reached = (Number(next.offsetBytes) || 0) + (Number(next.byteLen) || 0);
        eof = next.eof === true;
        // A page that does not move the reading past the offset asked for (an empty one, or one
        // that restates what was read) would be asked for again and again: stop this click here
        // and leave "Show more" for the next one.
        if (reached <= offset) break;
        body += next.encoding === "base64" ? "[binary output]" : (next.content ?? "");
        offset = reached;
      }
      setPage({ text: body, next: offset, eof });
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      busy.current = false;
      setLoading(false);
    }
  }, [controller, page, usable]);

  const shown = stripTerminalEscapes(page?.text ?? text).trimEnd();
  const footer = truncated && !page?.eof;
  if (shown === "" && !footer) return null;

  let note: string;
  if (error !== null) note = error;
  else if (page !== null) note = `Showing the first ${formatBytes(page.next)}${total !== null ? ` of ${formatBytes(total)}` : ""}.`;
  else if (usable !== null) note = `Output was trimmed here${total !== null ? `; the full log is ${formatBytes(total)}` : ""}.`;
  else note = "Output was trimmed here; the full log is in the Muse session.";

  return (
    <div className="min-w-0">
      {label && <div className="mb-1 text-xs font-medium text-subtle">{label}</div>}
      {shown !== "" && (
        <pre className="max-h-[18rem] overflow-y-auto rounded-lg bg-sunken px-3 py-2 font-mono text-xs leading-relaxed break-all whitespace-pre-wrap text-muted">
          {shown}
        </pre>
      )}
      {footer && (
        <div className="mt-1.5 flex items-center gap-2 text-xs">
          <span className={error !== null ? "text-danger-text" : "text-subtle"}>{note}</span>
          {usable !== null && (
            <Button size="sm" variant="ghost" loading={loading} onClick={() => void load()}>
              {page === null ? "Show full output" : "Show more"}
            </Button>
          )}
        </div>
      )}
    </div>
  );
});
