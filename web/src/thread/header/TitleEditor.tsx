import { useEffect, useRef, type RefObject } from "react";

export interface TitleEditorProps {
  initial: string;
  /** Called once: the new title, or null when the user cancelled. */
  onDone: (title: string | null) => void;
  /** The field, for a caller that must give it the focus again (after a closing menu). */
  fieldRef?: RefObject<HTMLInputElement>;
}

export function TitleEditor({ initial, onDone, fieldRef }: TitleEditorProps) {
  const own = useRef<HTMLInputElement>(null);
  const field = fieldRef ?? own;
  const ended = useRef(false);
  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  const end = (value: string | null) => {
    if (ended.current) return;
    ended.current = true;
    onDone(value);
  };
  return (
    <input
      ref={field}
      aria-label="Thread title"
      defaultValue={initial}
      data-no-drag
      className="h-7 min-w-0 flex-1 rounded-md bg-sunken px-2 text-sm font-medium text-fg outline-none ring-1 ring-line-strong focus:ring-accent"
      onKeyDown={(e) => {
        // The field's keys are its own: none reaches the header's menu or the page's shortcuts.
        e.stopPropagation();
        if (e.key === "Enter") {
          e.preventDefault();
          end(e.currentTarget.value);
        } else if (e.key === "Escape") {
          e.preventDefault();
          end(null);
        }
      }}
      onBlur={(e) => end(e.currentTarget.value)}
    />
  );
}
