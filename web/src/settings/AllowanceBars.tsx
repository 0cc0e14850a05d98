import { formatClockTime } from "../format/format";
import { classNames } from "../ui";
import { allowanceTone, clampPercent, toneBarClass, type AllowanceWindow } from "./providerText";

/** One allowance window: its label, the percent used, a bar and when it resets. */
export function AllowanceBar({
  window: w,
  now,
  name,
  toned = true,
}: {
  window: AllowanceWindow;
  now: number;
  name: string;
  /** Colour the bar by how much is used (else the accent colour). */
  toned?: boolean;
}) {
  const rounded = Math.round(w.usedPercent);
  const tone = toned ? allowanceTone(w.usedPercent) : "accent";
  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-baseline justify-between gap-2 text-xs">
        <span className="font-medium">{w.label}</span>
        <span className="tabular-nums text-muted">{rounded}% used</span>
      </div>
      <div
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={rounded}
        aria-label={`${name} ${w.label} used`}
        className="h-1.5 overflow-hidden rounded-full bg-active"
      >
        <div
          data-tone={tone}
          className={classNames("h-full rounded-full transition-[width] duration-300 ease-out motion-reduce:transition-none", toneBarClass[tone])}
          style={{ width: `${clampPercent(w.usedPercent)}%` }}
        />
      </div>
      <div className="text-[11px] text-subtle">
        {w.resetsAtMs !== null ? `Resets ${formatClockTime(w.resetsAtMs, now)}` : "Reset time not reported"}
      </div>
    </div>
  );
}
