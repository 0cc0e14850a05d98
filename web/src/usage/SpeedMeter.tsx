import { Gauge } from "lucide-react";
import { formatCompactNumber, formatDuration, formatTokenRate } from "../format/format";
import { shallowEqual, useController, useStore } from "../store/react";
import { Tooltip } from "../ui";
import { lastTurnSpeed, liveStreamRate } from "./analytics";
import { useSecondTick } from "./useSecondTick";

/** The streaming rate of the running turn, else the measured speed of the last finished one. */
export function SpeedMeter({ sessionId }: { sessionId: string }) {
  const { store } = useController();
  const activeTurnId = useStore((s) => s.threads[sessionId]?.fold.activeTurnId ?? null);
  const live = useSecondTick(() => {
    const fold = store.get().threads[sessionId]?.fold;
    return fold && activeTurnId ? liveStreamRate(fold.turns[activeTurnId]) : null;
  }, activeTurnId !== null);
  const last = useStore((s) => {
    const fold = s.threads[sessionId]?.fold;
    return fold ? lastTurnSpeed(fold) : null;
  }, shallowEqual);

  let text: string;
  let tip: string;
  if (live !== null) {
    text = `~${formatTokenRate(live)}`;
    tip = "Estimated from the text streaming now";
  } else if (last !== null) {
    text = formatTokenRate(last.tokensPerSecond);
    tip = `Last turn: ${formatCompactNumber(last.outputTokens)} output tokens over ${formatDuration(last.generationMs)} of model calls`;
  } else {
    return null;
  }
  return (
    <Tooltip label={tip} side="top">
      <span
        tabIndex={0}
        aria-label={`${text}. ${tip}`}
        className="inline-flex h-7 items-center gap-1 rounded-md px-1.5 text-xs tabular-nums text-muted outline-none focus-visible:ring-2 focus-visible:ring-accent"
      >
        <Gauge size={13} aria-hidden />
        {text}
      </span>
    </Tooltip>
  );
}
