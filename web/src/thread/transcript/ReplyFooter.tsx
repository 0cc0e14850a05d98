import { Fragment, type ReactNode } from "react";
import { formatMoney } from "../../catalog/catalog";
import type { TurnBlock } from "../../fold/types";
import { formatClockTime, formatCompactNumber, formatDateTime, formatDuration, formatTokenRate } from "../../format/format";
import { CopyButton, Tooltip } from "../../ui";
import { turnCompleted, turnDuration, turnEnd } from "./derive";
import type { TurnCost, TurnSpeed } from "../../usage/analytics";
import { anyAbove0, formatAmounts } from "../../usage/money";

function Figure({ tip, children }: { tip: string; children: ReactNode }) {
  return (
    <Tooltip label={tip}>
      <span tabIndex={0} className="tabular-nums">
        {children}
      </span>
    </Tooltip>
  );
}

/** The small figures under a final reply. */
export function ReplyFooter({ block, speed, cost }: { block: TurnBlock; speed: TurnSpeed | null; cost: TurnCost | null }) {
  const end = turnCompleted(block) ? turnEnd(block) : null;
  const duration = block.entries.length === 0 ? turnDuration(block) : null;
  const figures: ReactNode[] = [];
  if (end !== null) figures.push(<Figure tip={`Completed ${formatDateTime(end)}`}>Completed {formatClockTime(end)}</Figure>);
  if (duration !== null) figures.push(<span>{formatDuration(duration)}</span>);
  if (speed)
    figures.push(
      <Figure tip={`${formatCompactNumber(speed.outputTokens)} output tokens over ${formatDuration(speed.generationMs)} of model calls`}>
        {formatTokenRate(speed.tokensPerSecond)}
      </Figure>,
    );
  if (cost && anyAbove0(cost.costs)) {
    const tip = `At API rates: ${formatCompactNumber(cost.promptTokens)} in (${formatCompactNumber(cost.cachedTokens)} cached), ${formatCompactNumber(cost.outputTokens)} out`;
    figures.push(
      <Figure tip={cost.complete ? tip : `${tip}; a call here has no published price`}>
        {formatAmounts(cost.costs.filter((a) => a.amount > 0), formatMoney)}
        {cost.complete ? "" : "+"}
      </Figure>,
    );
  }
  const reply = typeof block.final?.text === "string" ? block.final.text : "";
  return (
    <div className="group/footer flex min-h-7 items-center gap-1.5 text-xs text-subtle">
      {figures.map((f, i) => (
        <Fragment key={i}>
          {i > 0 && <span aria-hidden>·</span>}
          {f}
        </Fragment>
      ))}
      <span className="opacity-0 transition-opacity duration-150 group-hover/footer:opacity-100 group-focus-within/footer:opacity-100">
        <CopyButton text={reply} label="Copy reply" />
      </span>
    </div>
  );
}
