import { memo, useEffect, useState } from "react";
import type { TurnBlock } from "../../fold/types";
import { formatDuration, formatTokenRate } from "../../format/format";
import { useNow } from "../../store/react";
import { PixelLoader, Shimmer, Tooltip } from "../../ui";
import { describeToolCall } from "../cards";
import { useThreadController } from "../ops";
import { liveLabel, type GateMap } from "./derive";
import { liveStreamRate } from "../../usage/analytics";

/** The status line under a running turn. */
export function LiveStatus({ block, gates, sessionId }: { block: TurnBlock; gates: GateMap; sessionId: string }) {
  return (
    <LiveLine
      waiting={block.entries.some((e) => gates.has(e.itemId))}
      label={liveLabel(block, describeToolCall)}
      startedAt={block.info?.startedAt}
      retryReason={block.info?.retry?.reason}
      sessionId={sessionId}
      turnId={block.turnId}
    />
  );
}

interface LiveLineProps {
  waiting: boolean;
  label: string;
  startedAt: number | undefined;
  retryReason: string | undefined;
  sessionId: string;
  turnId: string | null;
}

// Drawn from the few values it shows, so a streamed batch that changes none of them skips it.
const LiveLine = memo(function LiveLine({ waiting, label, startedAt, retryReason, sessionId, turnId }: LiveLineProps) {
  const now = useNow(1000);
  const rate = useLiveRate(sessionId, turnId, !waiting);
  if (waiting) {
    return (
      <div className="flex items-center gap-2 text-sm text-warn-text" role="status">
        <span aria-hidden className="attention-pulse size-2 rounded-full bg-warn" />
        Waiting for you below
      </div>
    );
  }
  return (
    <div className="flex flex-wrap items-center gap-2 text-sm text-muted" role="status">
      <PixelLoader className="text-accent" />
      <Shimmer>{label}</Shimmer>
      {typeof startedAt === "number" && <span className="tabular-nums text-subtle">{formatDuration(Math.max(0, now - startedAt))}</span>}
      {rate !== null && (
        <Tooltip label="Estimated from the text streaming now">
          <span tabIndex={0} className="tabular-nums text-subtle">
            ~{formatTokenRate(rate)}
          </span>
        </Tooltip>
      )}
      {retryReason && <span className="text-subtle">{retryReason}</span>}
    </div>
  );
});

/** The live rate of the turn, sampled from the store once a second (not on every delta). */
function useLiveRate(sessionId: string, turnId: string | null, enabled: boolean): number | null {
  const store = useThreadController().store;
  const [rate, setRate] = useState<number | null>(null);
  useEffect(() => {
    if (!enabled || turnId === null) {
      setRate(null);
      return;
    }
    const sample = () => setRate(liveStreamRate(store.get().threads[sessionId]?.fold.turns[turnId]));
    sample();
    const handle = setInterval(sample, 1000);
    return () => clearInterval(handle);
  }, [enabled, turnId, sessionId, store]);
  return rate;
}
