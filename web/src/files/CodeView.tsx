import { useLayoutEffect, useMemo, useRef, useState } from "react";
import type { LineRange } from "../thread/links/fileLinks";
import { codeMarkup } from "./fileKinds";

export const TRUNCATED_NOTE = "This file is large, so only its start is shown.";

/** A text file with line numbers and highlighting; the marked lines are centred in view. */
export function CodeView({ text, path, line, truncated }: { text: string; path: string; line: LineRange | null; truncated: boolean }) {
  const html = useMemo(() => codeMarkup(text, path), [text, path]);
  const [wrap, setWrap] = useState(false);
  const ref = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    const code = ref.current;
    if (!code) return;
    const lines = code.querySelectorAll<HTMLElement>(".sh__line");
    for (const el of lines) el.removeAttribute("data-marked");
    if (line === null) return;
    const end = Math.min(line.end, lines.length);
    for (let i = line.start; i <= end; i++) lines[i - 1]?.setAttribute("data-marked", "");
    lines[line.start - 1]?.scrollIntoView?.({ block: "center" });
  }, [html, line]);
  return (
    <div className="relative min-w-0">
      <div className="sticky top-0 z-10 flex justify-end px-2 pt-2">
        <button
          type="button"
          aria-pressed={wrap}
          onClick={() => setWrap((w) => !w)}
          className="rounded-md bg-bg-raised px-2 py-0.5 text-[11px] text-muted shadow-btn hover:text-fg"
        >
          {wrap ? "No wrap" : "Wrap"}
        </button>
      </div>
      <pre className="overflow-x-auto pb-4 font-mono text-xs">
        <code ref={ref} className={wrap ? "file-code wrap" : "file-code"} dangerouslySetInnerHTML={{ __html: html }} />
      </pre>
      {truncated && <p className="px-4 pb-4 text-xs text-muted">{TRUNCATED_NOTE}</p>}
    </div>
  );
}
