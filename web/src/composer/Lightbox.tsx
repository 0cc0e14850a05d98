import { useEffect } from "react";
import { createPortal } from "react-dom";

export interface LightboxProps {
  name: string;
  url: string;
  onClose: () => void;
}

/** An image over the whole window; any click closes it, and so does Escape, which nothing else then sees. */
export function Lightbox({ name, url, onClose }: LightboxProps) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopImmediatePropagation();
      onClose();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onClose]);
  return createPortal(
    <div
      role="dialog"
      aria-modal="true"
      aria-label={name}
      onClick={onClose}
      className="overlay-fade fixed inset-0 z-[var(--z-modal)] flex items-center justify-center bg-black/62 p-8"
    >
      <img src={url} alt={name} className="max-h-full max-w-full rounded-lg object-contain shadow-pop" />
    </div>,
    document.body,
  );
}
