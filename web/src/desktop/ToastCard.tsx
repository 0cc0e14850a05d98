import { m, useSpring } from "framer-motion";
import { X } from "lucide-react";
import { forwardRef, useLayoutEffect } from "react";
import type { Toast } from "../store/state";
import { classNames } from "../ui/classNames";
import { toastTones } from "./toastTones";
import { useSwipe } from "./useSwipe";

const enter = { opacity: 0, y: 22, scale: 0.96, filter: "blur(10px)" };
const shown = { opacity: 1, x: 0, y: 0, scale: 1, filter: "blur(0px)" };
const leave = { opacity: 0, x: 32, scale: 0.96, filter: "blur(8px)", transition: { duration: 0.18, ease: [0.23, 1, 0.32, 1] as const } };
const spring = { type: "spring", stiffness: 420, damping: 34, mass: 0.75 } as const;

/** Each shown toast's way to slide by a distance (px) back to its place, by toast id. */
export type ToastSlides = Map<number, (fromPx: number) => void>;

export interface ToastCardProps {
  toast: Toast;
  reducedMotion: boolean;
  onDismiss: () => void;
  slides: ToastSlides;
}

export const ToastCard = forwardRef<HTMLLIElement, ToastCardProps>(function ToastCard({ toast, reducedMotion, onDismiss, slides }, ref) {
  const tone = toastTones[toast.tone];
  const Icon = tone.icon;
  // Swipe and slide move the card by their own offsets, beside the enter and leave animations' x and y.
  const swipe = useSwipe(!reducedMotion, spring, onDismiss);
  const slide = useSpring(0, spring);
  // When the toasts around it come or go, the stack moves this one by its layout shift: it starts
  // where it was drawn and springs to its new place.
  useLayoutEffect(() => {
    slides.set(toast.id, (fromPx) => {
      slide.jump(slide.get() + fromPx);
      slide.set(0);
    });
    return () => void slides.delete(toast.id);
  }, [slides, toast.id, slide]);
  return (
    <m.li
      ref={ref}
      data-toast-id={toast.id}
      style={{ translateX: swipe.x, translateY: slide, touchAction: "pan-y" }}
      {...swipe.handlers}
      role={tone.role}
      data-tone={toast.tone}
      initial={reducedMotion ? { opacity: 0 } : enter}
      animate={reducedMotion ? { opacity: 1 } : shown}
      exit={reducedMotion ? { opacity: 0, transition: { duration: 0.18 } } : leave}
      transition={spring}
      className="pointer-events-auto flex items-start gap-3 rounded-xl bg-raised p-3 shadow-pop select-none"
    >
      <span className={classNames("inline-flex size-7 shrink-0 items-center justify-center rounded-full", tone.badge)}>
        <Icon size={15} aria-hidden />
      </span>
      <div className="min-w-0 flex-1 pt-0.5">
        <p className="text-sm font-medium text-fg">{toast.title}</p>
        {toast.detail && <p className="mt-0.5 line-clamp-3 text-sm text-muted">{toast.detail}</p>}
        {toast.action && (
          <button
            type="button"
            className="mt-2 rounded-md px-2 py-1 text-sm font-medium text-accent-text hover:bg-hover"
            onClick={() => {
              toast.action?.run();
              onDismiss();
            }}
          >
            {toast.action.label}
          </button>
        )}
      </div>
      <button
        type="button"
        aria-label="Dismiss"
        onClick={onDismiss}
        className="inline-flex size-6 shrink-0 items-center justify-center rounded-full text-subtle hover:bg-hover hover:text-fg"
      >
        <X size={13} aria-hidden />
      </button>
    </m.li>
  );
});
