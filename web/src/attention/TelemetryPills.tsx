import { Clock, Coins } from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { formatThousands } from "../format/format";
import { useStore } from "../store/react";
import { PopoverContent, PopoverRoot, PopoverTrigger, Tooltip } from "../ui";
import { summarizeUsage, timingLabel, tokensLabel, type UsageSummary } from "../usage/analytics";
import { timingPopover, tokenPopover, type PopoverText } from "./telemetry";

type Open = "timing" | "tokens" | null;

function ModelCallList({ models }: { models: UsageSummary["models"] }) {
  if (models.length === 0) return null;
  return (
    <ul className="mt-2 flex flex-col gap-0.5 border-t border-line pt-2 text-xs">
      {models.map((m) => (
        <li key={m.modelId} className="flex gap-2">
          <span className="min-w-0 flex-1 truncate text-fg">{m.name}</span>
          <span className="text-muted tabular-nums">{m.calls === 1 ? "1 call" : `${m.calls} calls`}</span>
          <span className="text-muted tabular-nums">{formatThousands(m.outputTokens)} out</span>
        </li>
      ))}
    </ul>
  );
}

function PopoverBody({ text, models }: { text: PopoverText; models: UsageSummary["models"] }) {
  return (
    <>
      <p className="text-base font-semibold text-fg tabular-nums">{text.headline}</p>
      <p className="mt-0.5 text-xs text-muted">{text.note}</p>
      <dl className="mt-2 flex flex-col gap-0.5 text-xs">
        {text.rows.map((row) => (
          <div key={row.label} className={row.indent ? "pl-3 text-subtle" : "flex justify-between gap-2"}>
            <dt className={row.indent ? "" : "text-muted"}>{row.label}</dt>
            {row.value !== "" && <dd className="text-fg tabular-nums">{row.value}</dd>}
          </div>
        ))}
      </dl>
      <ModelCallList models={models} />
    </>
  );
}

interface PillProps {
  name: string;
  tooltip: string;
  icon: ReactNode;
  label: string;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  children: ReactNode;
}

function TelemetryPill({ name, tooltip, icon, label, open, onOpenChange, children }: PillProps) {
  return (
    <PopoverRoot open={open} onOpenChange={onOpenChange}>
      <Tooltip label={tooltip}>
        <PopoverTrigger asChild>
          <button
            type="button"
            aria-label={name}
            className="inline-flex h-6 items-center gap-1.5 rounded-full bg-sunken px-2.5 text-2xs text-muted ring-1 ring-line hover:text-fg"
          >
            {icon}
            <span className="tabular-nums">{label}</span>
          </button>
        </PopoverTrigger>
      </Tooltip>
      <PopoverContent side="top" align="center" sideOffset={6} className="w-[340px]">
        {children}
      </PopoverContent>
    </PopoverRoot>
  );
}

/** The session's timing and token pills, when the user asked for telemetry and there is some. */
export function TelemetryPills({ sessionId }: { sessionId: string }) {
  const on = useStore((s) => s.prefs.showTelemetry);
  const fold = useStore((s) => s.threads[sessionId]?.fold);
  const truncated = useStore((s) => s.threads[sessionId]?.truncated ?? false);
  const summary = useMemo(() => (on && fold !== undefined ? summarizeUsage(fold, truncated) : null), [on, fold, truncated]);
  const [open, setOpen] = useState<Open>(null);
  if (summary === null || fold === undefined) return null;
  if (summary.turns === 0 && summary.steps === 0 && summary.totalTokens === 0 && fold.activeTurnId === null) return null;
  const toggle = (which: Exclude<Open, null>) => (next: boolean) => setOpen(next ? which : open === which ? null : open);
  const pills = [
    {
      which: "timing",
      name: "Session timing",
      tooltip: "Timing of this session's model calls",
      icon: <Clock size={12} aria-hidden />,
      label: timingLabel(summary),
      text: timingPopover(summary),
    },
    {
      which: "tokens",
      name: "Session token usage",
      tooltip: "Token usage of this session",
      icon: <Coins size={12} aria-hidden />,
      label: tokensLabel(summary),
      text: tokenPopover(summary),
    },
  ] as const;
  return (
    <div className="flex justify-center gap-2">
      {pills.map((pill) => (
        <TelemetryPill
          key={pill.which}
          name={pill.name}
          tooltip={pill.tooltip}
          icon={pill.icon}
          label={pill.label}
          open={open === pill.which}
          onOpenChange={toggle(pill.which)}
        >
          <PopoverBody text={pill.text} models={summary.models} />
        </TelemetryPill>
      ))}
    </div>
  );
}
