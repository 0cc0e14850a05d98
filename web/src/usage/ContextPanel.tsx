import { ChevronDown, ChevronRight } from "lucide-react";
import { useState, type ReactNode } from "react";
import { countOf, formatCompactNumber } from "../format/format";
import { useController, useStore } from "../store/react";
import { classNames, Collapse, Tooltip } from "../ui";
import { type ContextBreakdown, type SliceKey, type ThreadUsage } from "./analytics";
import { modelLabel } from "../thread/tools/approvalSubject";
import { currencyOf, formatAmounts } from "./money";
import { durationOrZero, formatCostShort, pressureNote, pressureOf, shareOfWindow, sliceWidth } from "./meterText";
import { contextBreakdownOf, threadUsageOf } from "./threadFigures";

export const contextSliceColours: Readonly<Record<SliceKey, string>> = {
  prompts: "bg-chart-1",
  replies: "bg-chart-2",
  tools: "bg-chart-3",
  subagents: "bg-chart-4",
  system: "bg-chart-5",
  summary: "bg-chart-6",
};

const FREE_COLOUR = "bg-active";

interface CompactHost {
  compact(sessionId: string): Promise<boolean>;
}

function Section({ title, aside, children }: { title?: string; aside?: ReactNode; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-1.5 border-t border-line pt-2.5 first:border-t-0 first:pt-0">
      {title && (
        <div className="flex items-center justify-between text-[11px] font-semibold uppercase tracking-wide text-subtle">
          <span>{title}</span>
          {aside && <span className="normal-case tracking-normal">{aside}</span>}
        </div>
      )}
      {children}
    </section>
  );
}

function Line({ label, value, hint, strong = false }: { label: string; value: string; hint?: string; strong?: boolean }) {
  return (
    <div className={classNames("flex justify-between gap-2 text-xs", strong && "font-semibold")}>
      <span title={hint}>{label}</span>
      <span className="tabular-nums">{value}</span>
    </div>
  );
}

function Group({ title, total, count, children }: { title: string; total: string; count: number; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="text-xs">
      <button type="button" aria-expanded={open} onClick={() => setOpen(!open)} className="flex w-full items-center gap-1 py-0.5 text-left hover:text-fg">
        <ChevronRight size={12} aria-hidden className={classNames("transition-transform duration-150", open && "rotate-90")} />
        <span className="flex-1">{title}</span>
        <span className="tabular-nums text-subtle">
          {total} · {count}
        </span>
      </button>
      <Collapse open={open}>
        <ul className="max-h-[11rem] overflow-y-auto pl-4">{children}</ul>
      </Collapse>
    </div>
  );
}

function Details({ breakdown, usage }: { breakdown: ContextBreakdown; usage: ThreadUsage }) {
  const toolTokens = usage.tools.reduce((sum, t) => sum + t.tokens, 0);
  const toolCalls = usage.tools.reduce((sum, t) => sum + t.calls, 0);
  return (
    <div className="flex flex-col gap-1 pt-1.5">
      {breakdown.slices.map((slice) => (
        <div key={slice.key} className="flex items-center gap-2 text-xs">
          <span className={classNames("size-2 rounded-sm", contextSliceColours[slice.key])} aria-hidden />
          <span className="flex-1">{slice.label}</span>
          <span className="tabular-nums">≈{formatCompactNumber(slice.tokens)}</span>
          <span className="w-12 text-right tabular-nums text-subtle">{shareOfWindow(slice.tokens, breakdown.window)}</span>
        </div>
      ))}
      {breakdown.window !== null && breakdown.free !== null && (
        <div className="flex items-center gap-2 text-xs">
          <span className={classNames("size-2 rounded-sm", FREE_COLOUR)} aria-hidden />
          <span className="flex-1">Free space</span>
          <span className="tabular-nums">{formatCompactNumber(breakdown.free)}</span>
          <span className="w-12 text-right tabular-nums text-subtle">{shareOfWindow(breakdown.free, breakdown.window)}</span>
        </div>
      )}
      {usage.tools.length > 0 && (
        <Group title="Tool results this session" total={`≈${formatCompactNumber(toolTokens)}`} count={toolCalls}>
          {usage.tools.map((tool) => (
            <li key={tool.tool} className="flex justify-between gap-2 py-0.5">
              <span className="truncate font-mono text-[11px]" title={tool.tool}>
                {tool.tool}
              </span>
              <span className="tabular-nums text-subtle">
                ≈{formatCompactNumber(tool.tokens)} · {tool.calls}×
              </span>
            </li>
          ))}
        </Group>
      )}
      {usage.subagents.length > 0 && (
        <Group
          title="Subagents"
          total={formatCompactNumber(usage.subagents.reduce((sum, s) => sum + s.tokens, 0))}
          count={usage.subagents.length}
        >
          {usage.subagents.map((row) => (
            <li key={row.itemId} className="flex justify-between gap-2 py-0.5">
              <span className="truncate">{row.label}</span>
              <span className="tabular-nums text-subtle">{formatCompactNumber(row.tokens)}</span>
            </li>
          ))}
        </Group>
      )}
      <p className="pt-1 text-[11px] text-subtle">Muse reports the total. The split marked ≈ is estimated from this thread's text.</p>
    </div>
  );
}

function CostCell({ usage }: { usage: ThreadUsage }) {
  if (usage.cost === null) {
    return (
      <Tooltip label="Muse's catalog lists no price for the models used here">
        <span tabIndex={0}>Not listed</span>
      </Tooltip>
    );
  }
  const mark = usage.costComplete ? "≈" : "≥";
  return (
    <span>
      <span title={usage.costComplete ? "Estimated from catalog prices" : "Some calls used a model without a price"}>{mark}</span>
      {formatAmounts(usage.costs, formatCostShort)}
    </span>
  );
}

/** What fills the thread's context window, and the session's cost, tokens and activity. */
export function ContextPanel({ sessionId }: { sessionId: string }) {
  const controller = useController<ReturnType<typeof useController> & CompactHost>();
  const fold = useStore((s) => s.threads[sessionId]?.fold);
  const readOnly = useStore((s) => s.threads[sessionId]?.readOnly ?? false);
  const models = useStore((s) => s.models);
  const [open, setOpen] = useState(false);
  if (!fold) return null;
  const breakdown = contextBreakdownOf(fold, models);
  const usage = threadUsageOf(fold, models);
  if (breakdown === null) return null;
  const pressure = pressureNote[pressureOf(breakdown.pressure)];
  const share = shareOfWindow(breakdown.used, breakdown.window);
  const modelAside = usage.models.length === 1 ? modelLabel(usage.models[0].modelId) : usage.models.length > 1 ? `${usage.models.length} models` : null;
  const currency = currencyOf(usage.currency);
  return (
    <div className="flex flex-col gap-2.5">
      <Section>
        <button type="button" aria-expanded={open} onClick={() => setOpen(!open)} className="flex w-full items-center gap-1.5 text-left text-sm font-medium">
          <span className="flex-1">Context window</span>
          <span className="tabular-nums text-muted">
            {formatCompactNumber(breakdown.used)} / {breakdown.window === null ? "?" : formatCompactNumber(breakdown.window)}
            {share && ` (${share})`}
          </span>
          <ChevronDown size={14} aria-hidden className={classNames("transition-transform duration-150", open && "rotate-180")} />
        </button>
        <div role="img" aria-label={`${share} of the context window used`} className="flex h-2 w-full gap-px overflow-hidden rounded-full bg-active">
          {breakdown.slices.map((slice) => (
            <span
              key={slice.key}
              className={contextSliceColours[slice.key]}
              style={{ width: `${sliceWidth(slice.tokens, breakdown.window, breakdown.used)}%` }}
            />
          ))}
        </div>
        <Collapse open={open}>
          <Details breakdown={breakdown} usage={usage} />
        </Collapse>
        <div className="flex items-center justify-between text-xs">
          <span className={pressure.className}>{pressure.text}</span>
          <button
            type="button"
            disabled={readOnly}
            onClick={() => void controller.compact(sessionId)}
            className="text-accent-text hover:underline disabled:pointer-events-none disabled:opacity-45"
          >
            Compact session
          </button>
        </div>
      </Section>
      <Section title="This session">
        <div className="grid grid-cols-3 gap-2 text-xs">
          <div>
            <div className="text-subtle">Cost</div>
            <CostCell usage={usage} />
          </div>
          <div>
            <div className="text-subtle">Lines</div>
            <span className="text-ok-text">+{usage.lines.added}</span> <span className="text-danger-text">−{usage.lines.removed}</span>
          </div>
          <div>
            <div className="text-subtle">Cache hit</div>
            {usage.cacheHit === null ? "none yet" : `${Math.round(usage.cacheHit * 100)}%`}
          </div>
        </div>
      </Section>
      <Section title="Tokens" aside={modelAside}>
        <Line label="Input" hint="Prompt tokens, each counted once" value={formatCompactNumber(usage.promptTokens)} />
        <Line label="Output" value={formatCompactNumber(usage.outputTokens)} />
        {usage.reasoningTokens > 0 && <Line label="Reasoning" hint="Part of the output" value={formatCompactNumber(usage.reasoningTokens)} />}
        <Line label="Cache read" value={formatCompactNumber(usage.cacheReadTokens !== 0 ? usage.cacheReadTokens : usage.cachedTokens)} />
        <Line label="Cache write" value={formatCompactNumber(usage.cacheWriteTokens)} />
        <Line label="Total" value={formatCompactNumber(usage.totalTokens)} strong />
        {usage.models.length > 1 &&
          usage.models.map((row) => (
            <div key={row.modelId} className="flex justify-between gap-2 text-xs text-muted">
              <span className="truncate">{modelLabel(row.modelId)}</span>
              <span className="tabular-nums">
                {countOf(row.calls, "call")} · {formatCompactNumber(row.promptTokens + row.outputTokens)}
                {row.cost !== null && ` · ${formatCostShort(row.cost, row.currency ?? currency)}`}
              </span>
            </div>
          ))}
      </Section>
      <Section title="Activity">
        <div className="grid grid-cols-2 gap-x-4 gap-y-1">
          <Line label="Turns" value={String(usage.turns)} />
          <Line label="Model calls" value={String(usage.calls)} />
          <Line label="Time working" value={durationOrZero(usage.workedMs)} />
          <Line label="Model time" value={durationOrZero(usage.modelMs)} />
          {usage.firstTokenMs !== null && <Line label="First token" value={durationOrZero(usage.firstTokenMs)} />}
          {usage.lines.files > 0 && <Line label="Files changed" value={String(usage.lines.files)} />}
        </div>
        {usage.compactions.map((c) => (
          <div key={c.itemId} className="flex justify-between text-xs text-muted">
            <span>
              {c.trigger === "auto" ? "Automatic compaction" : "Compaction"}
              {c.outcome && c.outcome !== "compacted" ? ` (${c.outcome})` : ""}
            </span>
            {c.before !== null && c.after !== null && (
              <span className="tabular-nums">
                {formatCompactNumber(c.before)} → {formatCompactNumber(c.after)}
              </span>
            )}
          </div>
        ))}
      </Section>
    </div>
  );
}

