import { Check, Copy } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { IconButton } from "./Button";
import { IconSwap } from "./IconSwap";

/** A copy operation and a flag that is true for a while after a successful copy. */
export function useCopy(resetMs = 1400): [boolean, (text: string) => Promise<void>] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const copy = useCallback(
    async (text: string) => {
      const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
      if (!clipboard?.writeText) return;
      try {
        await clipboard.writeText(text);
      } catch {
        return;
      }
      setCopied(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        timer.current = null;
        setCopied(false);
      }, resetMs);
    },
    [resetMs],
  );
  return [copied, copy];
}

export function CopyButton({ text, label, className }: { text: string; label?: string; className?: string }) {
  const [copied, copy] = useCopy();
  return (
    <IconButton label={copied ? "Copied" : (label ?? "Copy")} size="xs" className={className} onClick={() => void copy(text)}>
      <IconSwap value={copied ? "check" : "copy"}>
        {copied ? <Check size={14} className="text-ok" /> : <Copy size={14} />}
      </IconSwap>
    </IconButton>
  );
}
