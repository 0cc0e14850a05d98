import { useEffect, useMemo, useRef, useState } from "react";
import { formatMoney, type ModelEntry } from "../catalog/catalog";
import type { Outcome } from "../controller/providers";
import { baseName, countOf, formatCompactNumber, formatDuration, formatRelativeTime } from "../format/format";
import { AllowancePanel } from "../settings/AllowancePanel";
import { PageFrame } from "../settings/PageFrame";
import { StatCard } from "../settings/StatCard";
import { useController, useNow, useStore, type ControllerLike } from "../store/react";
import { classNames, Spinner, Tooltip } from "../ui";
import { modelLabel } from "../thread/tools/approvalSubject";
import { ContributorBadge } from "./ContributorBadge";
import { amountIn, anyAbove0, formatAmounts } from "./money";
import { QuorvexBalance } from "./QuorvexBalance";
import {
  buildUsageView,
  DEFAULT_USAGE_DAYS,
  paletteColour,
  rangeText,
  usageRanges,
  type UsageReport,
  type UsageView,
} from "./usageView";

export interface UsageHost extends ControllerLike {
  usageReport(days?: number): Promise<Outcome<UsageReport>>;
  pricedModels(): Promise<ModelEntry[]>;
  openThread(sessionId: string): void;
}

const MIN_PEAK = 0.000001;

function UsageTotals({ view }: { view: UsageView }) {
  return (
    <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
      <StatCard
        label="Cost at API rates"
        value={formatAmounts(view.costs)}
        detail={view.unpriced > 0 ? `${countOf(view.unpriced, "call")} ${view.unpriced === 1 ? "has" : "have"} no published price` : countOf(view.calls, "model call")}
      />
      <StatCard
        label="Input tokens"
        value={formatCompactNumber(view.promptTokens)}
        detail={`${formatCompactNumber(view.cachedTokens)} served from cache`}
      />
      <StatCard
        label="Output tokens"
        value={formatCompactNumber(view.outputTokens)}
        detail={view.reasoningTokens > 0 ? `${formatCompactNumber(view.reasoningTokens)} reasoning` : undefined}
      />
      <StatCard
        label="Caching saved"
        value={formatAmounts(view.cacheSaved.filter((a) => a.amount > 0), formatMoney, view.currencies[0])}
        detail={view.modelMs > 0 ? `${formatDuration(view.modelMs)} of model time` : undefined}
      />
    </div>
  );
}

function CostByDay({ view, currency, labelled }: { view: UsageView; currency: string; labelled: boolean }) {
  const peak = Math.max(MIN_PEAK, ...view.days.map((d) => amountIn(d.costs, currency)));
  const order = view.models.map((m) => m.modelId);
  const first = view.days[0]?.day;
  const last = view.days[view.days.length - 1]?.day;
  return (
    <section aria-label={labelled ? `Cost by day in ${currency}` : "Cost by day"} className="flex flex-col gap-2">
      <div className="flex items-baseline justify-between">
        <h2 className="text-sm font-semibold">Cost by day{labelled ? ` · ${currency}` : ""}</h2>
        <span className="text-xs text-subtle">peak {formatMoney(peak, currency)}</span>
      </div>
      <div className="flex h-40 items-end gap-px" data-testid="cost-by-day">
        {view.days.map((day) => {
          const cost = amountIn(day.costs, currency);
          const segments = day.byModel
            .filter((m) => m.currency === currency)
            .sort((a, b) => order.indexOf(a.modelId) - order.indexOf(b.modelId));
          return (
            <Tooltip key={day.day} label={`${day.day}: ${formatMoney(cost, currency)}`}>
              <div tabIndex={0} aria-label={`${day.day}: ${formatMoney(cost, currency)}`} className="flex h-full min-w-0 flex-1 flex-col-reverse outline-none focus-visible:ring-2 focus-visible:ring-accent">
                {segments.map((m) => (
                  <div
                    key={m.modelId}
                    className="w-full shrink-0"
                    style={{
                      height: m.cost === 0 ? 0 : `${Math.max((m.cost / peak) * 100, 1.5)}%`,
                      background: paletteColour(Math.max(0, order.indexOf(m.modelId))),
                    }}
                  />
                ))}
              </div>
            </Tooltip>
          );
        })}
      </div>
      <div className="flex justify-between text-[11px] text-subtle">
        <span>{first}</span>
        <span>{last}</span>
      </div>
    </section>
  );
}

function CostByModel({ view }: { view: UsageView }) {
  const peakOf = (currency: string) =>
    Math.max(MIN_PEAK, ...view.models.filter((m) => (m.price?.currency ?? "USD") === currency).map((m) => m.cost));
  return (
    <section aria-label="By model" className="flex flex-col gap-3">
      <h2 className="text-sm font-semibold">By model</h2>
      {view.models.map((row, i) => {
        const currency = row.price?.currency ?? view.currencies[0];
        const q = peakOf(row.price?.currency ?? "USD");
        const colour = paletteColour(i);
        const prices = row.price
          ? ` · ${formatMoney(row.price.input, currency)}/M in, ${formatMoney(row.price.output, currency)}/M out`
          : " · no published price";
        return (
          <div key={row.modelId} className="flex flex-col gap-1">
            <div className="flex items-center gap-2 text-sm">
              <span className="size-2.5 shrink-0 rounded-sm" style={{ background: colour }} aria-hidden />
              <span className="truncate font-medium">{modelLabel(row.modelId)}</span>
              {row.contributor && <ContributorBadge />}
              <span className="ml-auto tabular-nums">{formatMoney(row.cost, currency)}</span>
            </div>
            <div className="h-1.5 overflow-hidden rounded-full bg-active">
              <div className="h-full rounded-full" style={{ width: `${Math.max((row.cost / q) * 100, 2)}%`, background: colour }} />
            </div>
            <div className="text-xs text-subtle">
              {countOf(row.calls, "call")} · {formatCompactNumber(row.promptTokens)} in ({formatCompactNumber(row.cachedTokens)} cached) ·{" "}
              {formatCompactNumber(row.outputTokens)} out{prices}
            </div>
          </div>
        );
      })}
    </section>
  );
}

function CostliestThreads({ view, onOpen, now }: { view: UsageView; onOpen: (id: string) => void; now: number }) {
  if (view.threads.length === 0) return null;
  return (
    <section aria-label="Costliest threads" className="flex flex-col gap-2">
      <h2 className="text-sm font-semibold">Costliest threads</h2>
      <div className="flex flex-col divide-y divide-line rounded-xl border border-line">
        {view.threads.map((t) => (
          <button
            key={t.sessionId}
            type="button"
            onClick={() => onOpen(t.sessionId)}
            className="flex items-center gap-3 px-4 py-2.5 text-left transition-colors duration-100 hover:bg-hover"
          >
            <div className="min-w-0 flex-1">
              <div className="truncate text-sm font-medium">{t.title || "New thread"}</div>
              <div className="truncate text-xs text-subtle">
                {t.cwd ? `${baseName(t.cwd)} · ` : ""}
                {countOf(t.calls, "call")} · {formatCompactNumber(t.promptTokens + t.outputTokens)} tokens · {formatRelativeTime(t.lastAt, now)}
              </div>
            </div>
            <span className="shrink-0 text-sm tabular-nums">{formatAmounts(t.costs, formatMoney, view.currencies[0])}</span>
          </button>
        ))}
      </div>
    </section>
  );
}

function EmptyUsage({ days }: { days: number }) {
  return (
    <div className="flex flex-col items-center gap-2 rounded-xl border border-dashed border-line px-6 py-12 text-center">
      <p className="font-display text-xl">No model calls in the last {rangeText(days)}</p>
      <p className="max-w-md text-sm text-muted">
        This fills in as threads run. Opening an older thread also backfills what it spent, so its calls show up here too.
      </p>
    </div>
  );
}

/** Tokens and what they would have cost, by day, by model and by thread. */
export function UsagePage() {
  const controller = useController<UsageHost>();
  const storeModels = useStore((s) => s.models);
  const quorvex = useStore((s) => s.providerStatuses.find((p) => p.id === "quorvex")?.configured === true);
  const [days, setDays] = useState(DEFAULT_USAGE_DAYS);
  const [report, setReport] = useState<UsageReport | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [priced, setPriced] = useState<ModelEntry[]>([]);
  const request = useRef(0);

  useEffect(() => {
    let alive = true;
    void controller.pricedModels().then((models) => {
      if (alive) setPriced(models);
    });
    return () => {
      alive = false;
    };
  }, [controller]);

  useEffect(() => {
    const id = ++request.current;
    setReport(null);
    setError(null);
    void controller.usageReport(days).then((result) => {
      if (request.current !== id) return;
      if (result.ok) setReport(result.value);
      else setError(result.message);
    });
    return () => {
      request.current++;
    };
  }, [controller, days]);

  const models = useMemo(() => [...storeModels, ...priced], [storeModels, priced]);
  const now = useNow(60_000);
  const view = useMemo(() => (report ? buildUsageView(report, models, now) : null), [report, models, now]);

  const rangeSwitch = (
    <div role="group" aria-label="Range" className="flex gap-0.5 rounded-lg bg-sunken p-0.5">
      {usageRanges.map((r) => (
        <button
          key={r.days}
          type="button"
          aria-pressed={r.days === days}
          onClick={() => setDays(r.days)}
          className={classNames(
            "h-7 rounded-md px-2.5 text-sm font-medium transition-colors duration-150",
            r.days === days ? "bg-raised text-fg shadow-btn" : "text-muted hover:text-fg",
          )}
        >
          {r.label}
        </button>
      ))}
    </div>
  );

  let content;
  if (error !== null) {
    content = (
      <div role="alert" className="rounded-xl bg-danger-soft px-4 py-3 text-sm text-danger-text">
        {error}
      </div>
    );
  } else if (view === null) {
    content = (
      <div className="flex items-center gap-2 text-sm text-muted">
        <Spinner size={14} /> Reading usage
      </div>
    );
  } else if (view.calls === 0) {
    content = <EmptyUsage days={days} />;
  } else {
    const currencies = view.costs.length > 0 ? view.currencies : [view.currencies[0]];
    content = (
      <>
        <UsageTotals view={view} />
        {currencies
          .filter((c, i) => i === 0 || anyAbove0(view.costs.filter((a) => a.currency === c)))
          .map((currency) => (
            <CostByDay key={currency} view={view} currency={currency} labelled={currencies.length > 1} />
          ))}
        <CostByModel view={view} />
        <CostliestThreads view={view} onOpen={(id) => controller.openThread(id)} now={now} />
        <p className="text-xs text-subtle">
          Prices are Meta's published rates per million tokens, or a model's own catalog price when it carries one. Contributor tiers are billed
          separately and marked as such.
        </p>
      </>
    );
  }

  return (
    <PageFrame
      title="Usage"
      subtitle="What these threads would have cost billed per token, not what your plan charged."
      aside={rangeSwitch}
      maxWidth="max-w-[980px]"
    >
      <AllowancePanel />
      {quorvex && <QuorvexBalance configured={quorvex} />}
      {content}
    </PageFrame>
  );
}
