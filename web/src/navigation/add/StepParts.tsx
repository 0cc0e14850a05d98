import { ArrowLeft } from "lucide-react";
import type { ReactNode } from "react";
import { KeyCombo } from "../../ui/Kbd";
import { Spinner } from "../../ui/Spinner";

export function StepHeader({ icon, onBack, children, action }: { icon?: ReactNode; onBack?: () => void; children: ReactNode; action?: ReactNode }) {
  return (
    <div className="flex h-14 items-center gap-2.5 border-b border-line px-3">
      {onBack ? (
        <button
          type="button"
          onClick={onBack}
          className="flex h-8 shrink-0 items-center gap-1 rounded-md px-2 text-sm text-muted hover:bg-hover hover:text-fg"
        >
          <ArrowLeft size={14} />
          Back
        </button>
      ) : (
        <span className="flex size-8 shrink-0 items-center justify-center text-muted">{icon}</span>
      )}
      <div className="min-w-0 flex-1">{children}</div>
      {action}
    </div>
  );
}

export function StepAction({ label, keys, busy, disabled, onClick }: { label: string; keys: string[]; busy?: boolean; disabled?: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      disabled={disabled || busy}
      onClick={onClick}
      className="flex h-8 shrink-0 items-center gap-2 rounded-lg bg-inverse pr-1.5 pl-3 text-sm font-medium text-inverse-fg hover:opacity-90 disabled:pointer-events-none disabled:opacity-45"
    >
      {busy && <Spinner size={12} />}
      {label}
      <span className="rounded-md bg-white/15 p-0.5">
        <KeyCombo keys={keys} inverse />
      </span>
    </button>
  );
}

export function KeyHints({ hints, end }: { hints: Array<[string[], string]>; end?: ReactNode }) {
  return (
    <div className="flex min-h-10 items-center gap-4 bg-sunken px-3 py-2 text-xs text-subtle">
      {hints.map(([keys, label]) => (
        <span key={label} className="flex items-center gap-1.5">
          <KeyCombo keys={keys} />
          {label}
        </span>
      ))}
      <span className="flex-1" />
      {end}
    </div>
  );
}

export const boxClass =
  "h-9 w-full bg-transparent text-[15px] text-fg placeholder:text-subtle outline-none";
