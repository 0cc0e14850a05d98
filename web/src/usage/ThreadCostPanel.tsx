import { formatMoney, type ModelEntry } from "../catalog/catalog";
import { formatCompactNumber } from "../format/format";
import { useStore } from "../store/react";
import { type ThreadUsage } from "./analytics";
import { modelLabel } from "../thread/tools/approvalSubject";
import { ContributorBadge } from "./ContributorBadge";
import { formatAmounts } from "./money";
import { threadUsageOf } from "./threadFigures";

function Row({ label, value, muted = false }: { label: string; value: string; muted?: boolean }) {
  return (
    <div className={muted ? "flex justify-between pl-3 text-subtle" : "flex justify-between"}>
      <span>{label}</span>
      <span className="tabular-nums">{value}</span>
    </div>
  );
}

function priceLine(entry: ModelEntry | undefined): string {
  const cost = entry?.cost;
  if (!cost) return "no published price";
  const m = (n: number) => formatMoney(n, cost.currency);
  return `${m(cost.input)}/M in · ${m(cost.cached)}/M cached · ${m(cost.output)}/M out`;
}

/** The thread's cost at per-token prices, its token counts and its models. */
export function ThreadCostPanel({ sessionId }: { sessionId: string }) {
  const fold = useStore((s) => s.threads[sessionId]?.fold);
  const models = useStore((s) => s.models);
  if (!fold) return null;
  const usage: ThreadUsage = threadUsageOf(fold, models);
  const cachedInput = Math.min(usage.promptTokens, usage.cacheReadTokens !== 0 ? usage.cacheReadTokens : usage.cachedTokens);
  const input = Math.max(0, usage.promptTokens - usage.cacheReadTokens - usage.cachedTokens);
  return (
    <div className="flex flex-col gap-3">
      <div>
        <div className="text-base font-semibold tabular-nums">{formatAmounts(usage.costs, formatMoney)} at API rates</div>
        <p className="text-xs text-muted">
          {usage.costComplete
            ? "What these tokens would have cost billed per token, not what you were charged."
            : "Part of this thread ran on a model with no published price, so the total is a floor."}
        </p>
      </div>
      <div className="flex flex-col gap-1 text-xs">
        <Row label="Input" value={formatCompactNumber(input)} />
        <Row label="Cached input" value={formatCompactNumber(cachedInput)} />
        <Row label="Output" value={formatCompactNumber(usage.outputTokens)} />
        {usage.reasoningTokens > 0 && <Row label="of that, reasoning" value={formatCompactNumber(usage.reasoningTokens)} muted />}
        <Row label="Model calls" value={String(usage.calls)} />
      </div>
      {usage.models.length > 0 && (
        <ul className="flex flex-col gap-1.5 border-t border-line pt-2 text-xs">
          {usage.models.map((row) => {
            const entry = models.find((m) => m.modelId === row.modelId);
            const contributor = entry?.contributor === true || row.modelId.toLowerCase().includes("contributor");
            return (
              <li key={row.modelId} className="flex items-start justify-between gap-2">
                <div className="min-w-0">
                  <div className="flex items-center gap-1.5 font-medium">
                    <span className="truncate">{modelLabel(row.modelId)}</span>
                    {contributor && <ContributorBadge />}
                  </div>
                  <div className="text-subtle">{priceLine(entry)}</div>
                </div>
                <span className="shrink-0 tabular-nums">{row.cost === null ? "—" : formatMoney(row.cost, row.currency)}</span>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
