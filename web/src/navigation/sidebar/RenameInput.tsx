import { useEffect, useRef } from "react";

/** The in-place title editor: Enter or leaving commits, Escape cancels, and only the first of these counts. */
export function RenameInput({ title, onDone }: { title: string; onDone: (text: string | null) => void }) {
  const ref = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const finish = (text: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(text);
  };
  return (
    <input
      ref={ref}
      aria-label="Thread title"
      defaultValue={title}
      className="h-7 min-w-0 flex-1 rounded-md bg-raised px-1.5 text-sm text-fg outline-none ring-1 ring-accent"
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          finish(e.currentTarget.value);
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          finish(null);
        }
      }}
      onBlur={(e) => finish(e.currentTarget.value)}
    />
  );
}
