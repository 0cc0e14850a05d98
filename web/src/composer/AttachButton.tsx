import { Paperclip } from "lucide-react";
import { useRef } from "react";
import { classNames } from "../ui";

/** A paperclip over a hidden multi-file input, reset after each choice so the same file can come again. */
export function AttachButton({ onFiles, disabled = false }: { onFiles: (files: File[]) => void; disabled?: boolean }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <label
      className={classNames(
        "relative inline-flex size-7 shrink-0 items-center justify-center rounded-md text-muted transition-colors duration-100",
        "focus-within:ring-2 focus-within:ring-accent",
        disabled ? "pointer-events-none opacity-45" : "cursor-pointer hover:bg-hover hover:text-fg",
      )}
    >
      <span className="sr-only">Attach files</span>
      <Paperclip size={15} aria-hidden />
      <input
        ref={input}
        type="file"
        multiple
        disabled={disabled}
        className="absolute inset-0 size-full cursor-pointer opacity-0"
        onChange={(event) => {
          const files = Array.from(event.target.files ?? []);
          event.target.value = "";
          if (files.length > 0) onFiles(files);
        }}
      />
    </label>
  );
}
