import { formatCompactNumber } from "../format/format";
import { shallowEqual, useStore } from "../store/react";
import { PopoverContent, PopoverRoot, PopoverTrigger, Tooltip } from "../ui";
import { contextUsageOf } from "./analytics";
import { ContextPanel } from "./ContextPanel";
import { pressureOf, pressureStroke, RING_CIRCUMFERENCE, RING_RADIUS, ringFigure } from "./meterText";

/** How full the thread's context window is, as a small ring. */
export function ContextRing({ sessionId }: { sessionId: string }) {
  const usage = useStore((s) => {
    const fold = s.threads[sessionId]?.fold;
    const u = fold ? contextUsageOf(fold, s.models) : null;
    return u ? { used: u.usedTokens, window: u.windowTokens ?? 0, pressure: pressureOf(u.pressure) } : null;
  }, shallowEqual);
  if (usage === null || !usage.window) return null;
  const ring = ringFigure(usage.used, usage.window);
  const tip = `${formatCompactNumber(usage.used)} of ${formatCompactNumber(usage.window)} tokens in context`;
  return (
    <PopoverRoot>
      <Tooltip label={tip} side="top">
        <PopoverTrigger
          aria-label={`Context window ${ring.label} used`}
          className="inline-flex size-7 items-center justify-center rounded-md transition-colors duration-100 hover:bg-hover"
        >
          <svg width={16} height={16} viewBox="0 0 16 16" aria-hidden data-fraction={ring.fraction.toFixed(3)}>
            <circle cx={8} cy={8} r={RING_RADIUS} fill="none" strokeWidth={2} className="stroke-line-strong" />
            {ring.arc > 0 && (
              <circle
                cx={8}
                cy={8}
                r={RING_RADIUS}
                fill="none"
                strokeWidth={2}
                strokeLinecap="round"
                strokeDasharray={`${ring.arc} ${RING_CIRCUMFERENCE}`}
                transform="rotate(-90 8 8)"
                className={pressureStroke[usage.pressure]}
              />
            )}
          </svg>
        </PopoverTrigger>
      </Tooltip>
      <PopoverContent side="top" align="end" className="w-[360px]">
        <ContextPanel sessionId={sessionId} />
      </PopoverContent>
    </PopoverRoot>
  );
}
