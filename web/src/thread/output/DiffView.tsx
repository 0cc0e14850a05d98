import { memo, useMemo } from "react";
import { classNames } from "../../ui";
import { highlightLine, languageOfPath } from "../markdown/highlight";
import { combinedDiffRows, diffRows, type DisplayRow, type ToolDiff } from "../tools/toolCallDiff";

const markers: Record<DisplayRow["kind"], string> = { add: "+", del: "-", meta: " ", ctx: " " };

const rowTone: Record<DisplayRow["kind"], string> = {
  add: "bg-diff-add",
  del: "bg-diff-del",
  meta: "text-subtle",
  ctx: "text-muted",
};

const markerTone: Record<DisplayRow["kind"], string> = {
  add: "text-ok-text",
  del: "text-danger-text",
  meta: "",
  ctx: "",
};

const DiffLine = memo(function DiffLine({ text, language }: { text: string; language: string | null }) {
  const html = useMemo(() => highlightLine(text, language), [text, language]);
  if (html !== null) return <span dangerouslySetInnerHTML={{ __html: html }} />;
  return <span>{text === "" ? " " : text}</span>;
});

export const DiffView = memo(function DiffView({ rows, language = null }: { rows: readonly DisplayRow[]; language?: string | null }) {
  return (
    <div className="max-h-[20rem] overflow-y-auto rounded-lg bg-sunken py-1.5 font-mono text-xs leading-relaxed" role="group" aria-label="Diff">
      {rows.map((row, index) => (
        <div key={index} data-kind={row.kind} className={classNames("flex min-w-0 whitespace-pre-wrap break-all", rowTone[row.kind])}>
          <span aria-hidden className={classNames("w-6 shrink-0 text-center select-none", markerTone[row.kind])}>
            {markers[row.kind]}
          </span>
          <span className="min-w-0 flex-1 pr-3">
            {row.kind === "meta" ? row.text === "" ? " " : row.text : <DiffLine text={row.text} language={language} />}
          </span>
        </div>
      ))}
    </div>
  );
});

export const SingleDiffView = memo(function SingleDiffView({ diff }: { diff: ToolDiff }) {
  const rows = useMemo(() => diffRows(diff), [diff]);
  return <DiffView rows={rows} language={languageOfPath(diff.path)} />;
});

export const CombinedDiffView = memo(function CombinedDiffView({ diffs }: { diffs: readonly ToolDiff[] }) {
  const rows = useMemo(() => combinedDiffRows(diffs), [diffs]);
  return <DiffView rows={rows} language={languageOfPath(diffs[0]?.path ?? null)} />;
});

export function DiffCounts({ added, removed, className }: { added: number; removed: number; className?: string }) {
  return (
    <span className={classNames("font-mono text-xs tabular-nums", className)}>
      <span className="text-ok-text">+{added}</span> <span className="text-danger-text">-{removed}</span>
    </span>
  );
}
