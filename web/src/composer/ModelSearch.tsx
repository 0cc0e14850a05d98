import { Search } from "lucide-react";

/** The search field of a model menu; its key presses stay out of the menu's own keyboard handling. */
export function ModelSearch({ label, value, onChange }: { label: string; value: string; onChange: (value: string) => void }) {
  return (
    <div className="mb-1 flex items-center gap-2 rounded-lg bg-sunken px-2">
      <Search size={13} className="shrink-0 text-subtle" aria-hidden />
      <input
        aria-label={label}
        placeholder="Search models…"
        value={value}
        autoFocus
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== "Escape") event.stopPropagation();
        }}
        className="h-8 min-w-0 flex-1 bg-transparent text-sm text-fg outline-none placeholder:text-subtle"
      />
    </div>
  );
}
