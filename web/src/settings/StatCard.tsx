/** A label, a large value and a small detail. */
export function StatCard({ label, value, detail }: { label: string; value: string; detail?: string }) {
  return (
    <div className="flex min-w-0 flex-col gap-1 rounded-xl border border-line bg-raised p-4">
      <span className="text-xs font-medium text-muted">{label}</span>
      <span className="truncate text-xl font-semibold tabular-nums tracking-[-0.01em]">{value}</span>
      {detail && <span className="text-xs text-subtle">{detail}</span>}
    </div>
  );
}
