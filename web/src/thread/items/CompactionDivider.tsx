import { Minimize2 } from "lucide-react";
import type { ThreadItem } from "../../fold/types";
import { formatCompactNumber } from "../../format/format";
import { Spinner } from "../../ui";

export function CompactionDivider({ item }: { item: ThreadItem }) {
  const running = item.status === "inProgress";
  const text = running
    ? "Compacting context"
    : item.outcome === "noop"
      ? "Nothing to compact"
      : item.outcome === "failed"
        ? "Context compaction failed"
        : "Context compacted";
  const before = typeof item.tokensBefore === "number" ? item.tokensBefore : null;
  const after = typeof item.tokensAfter === "number" ? item.tokensAfter : null;
  return (
    <div className="enter-up flex items-center gap-3 py-2 text-xs text-subtle" role="note">
      <span className="h-px flex-1 bg-line" />
      <span className="flex items-center gap-1.5">
        {running ? <Spinner size={12} /> : <Minimize2 size={12} aria-hidden />}
        {text}
        {before !== null && after !== null && (
          <span>
            ({formatCompactNumber(before)} to {formatCompactNumber(after)} tokens)
          </span>
        )}
      </span>
      <span className="h-px flex-1 bg-line" />
    </div>
  );
}
