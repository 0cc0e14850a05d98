import { formatMoney } from "../catalog/catalog";
import { useStore } from "../store/react";
import { PopoverContent, PopoverRoot, PopoverTrigger, Tooltip } from "../ui";
import { anyAbove0, formatAmounts, type Amounts } from "./money";
import { threadUsageOf } from "./threadFigures";
import { ThreadCostPanel } from "./ThreadCostPanel";

interface CostFigure {
  costs: Amounts;
  complete: boolean;
}

const sameCost = (a: CostFigure | null, b: CostFigure | null): boolean =>
  a === b || (a !== null && b !== null && a.complete === b.complete && formatAmounts(a.costs) === formatAmounts(b.costs));

/** What the thread would cost at API rates; hidden until a priced call cost something. */
export function ThreadCostButton({ sessionId }: { sessionId: string }) {
  const figure = useStore((s): CostFigure | null => {
    const fold = s.threads[sessionId]?.fold;
    if (!fold) return null;
    const usage = threadUsageOf(fold, s.models);
    return { costs: usage.costs, complete: usage.costComplete };
  }, sameCost);
  if (figure === null || !anyAbove0(figure.costs)) return null;
  const money = formatAmounts(figure.costs.filter((a) => a.amount > 0), formatMoney);
  return (
    <PopoverRoot>
      <Tooltip label="What this thread would cost at API rates" side="top">
        <PopoverTrigger
          aria-label={`Thread cost ${money}`}
          className="inline-flex h-7 items-center rounded-md px-1.5 text-xs tabular-nums text-muted transition-colors duration-100 hover:bg-hover hover:text-fg"
        >
          {money}
          {!figure.complete && <span aria-hidden>+</span>}
        </PopoverTrigger>
      </Tooltip>
      <PopoverContent side="top" align="end" className="w-[340px]">
        <ThreadCostPanel sessionId={sessionId} />
      </PopoverContent>
    </PopoverRoot>
  );
}
