import { useRef, type KeyboardEvent } from "react";
import { isMac } from "../ui";

/** The Markdown source as a plain text area: modifier+S saves, Tab indents by two spaces. */
export function MarkdownEditor({ value, onChange, onSave }: { value: string; onChange(text: string): void; onSave(): void }) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const mod = isMac ? event.metaKey : event.ctrlKey;
    if (mod && event.key.toLowerCase() === "s") {
      event.preventDefault();
      onSave();
      return;
    }
    if (event.key === "Tab" && !event.shiftKey && !event.altKey && !mod) {
      event.preventDefault();
      const area = event.currentTarget;
      const { selectionStart: from, selectionEnd: to } = area;
      onChange(area.value.slice(0, from) + "  " + area.value.slice(to));
      requestAnimationFrame(() => ref.current?.setSelectionRange(from + 2, from + 2));
    }
  };
  return (
    <textarea
      ref={ref}
      aria-label="Markdown source"
      spellCheck={false}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      onKeyDown={onKeyDown}
      className="block h-full w-full resize-none border-0 bg-bg px-5 py-4 font-mono text-[12.5px] leading-[1.6] text-fg outline-none"
    />
  );
}
