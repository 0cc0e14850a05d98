import type { ReactNode } from "react";

/** A figure of the workflow card and its details: label over value. */
export function StatField({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className="flex min-w-0 flex-col gap-0.5">
      <span className="text-[11px] font-medium tracking-wide text-subtle uppercase">{label}</span>
      <span className="truncate text-sm tabular-nums text-fg">{value}</span>
    </div>
  );
}

/** A row of the run facts; nothing when the value is empty. */
export function RunField({ label, value }: { label: string; value: string | null }) {
  if (!value) return null;
  return (
    <div className="flex items-baseline gap-3 text-sm">
      <span className="w-24 shrink-0 text-subtle">{label}</span>
      <span className="min-w-0 truncate font-mono text-xs text-fg">{value}</span>
    </div>
  );
}
