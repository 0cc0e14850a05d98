import type { ReactNode } from "react";

/** A small upper-case heading over a rounded card of rows. */
export function SettingsSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title} className="flex flex-col gap-2">
      <h2 className="px-1 text-[11px] font-semibold uppercase tracking-wide text-subtle">{title}</h2>
      <div className="flex flex-col divide-y divide-line rounded-xl border border-line bg-raised">{children}</div>
    </section>
  );
}

/** A label, an optional description and a control that moves under the text when narrow. */
export function SettingsRow({ label, description, children }: { label: string; description?: ReactNode; children?: ReactNode }) {
  return (
    <div className="flex flex-col gap-2 px-4 py-3 sm:flex-row sm:items-center sm:gap-4">
      <div className="min-w-0 flex-1">
        <div className="text-sm font-medium">{label}</div>
        {description && <div className="text-xs text-muted">{description}</div>}
      </div>
      {children !== undefined && <div className="flex max-w-full shrink-0 items-center gap-2">{children}</div>}
    </div>
  );
}

/** A label and a monospaced, wrapping read-only value. */
export function InfoRow({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex flex-col gap-0.5 px-4 py-2.5 sm:flex-row sm:gap-4">
      <div className="w-40 shrink-0 text-sm text-muted">{label}</div>
      <div className="min-w-0 break-all font-mono text-xs leading-5">{value}</div>
    </div>
  );
}
