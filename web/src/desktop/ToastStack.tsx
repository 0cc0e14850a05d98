import { AnimatePresence } from "framer-motion";
import { useLayoutEffect, useRef, useState } from "react";
import { useController, useStore } from "../store/react";
import { usePrefersReducedMotion } from "../ui/motion";
import type { ToastOps } from "./controllerOps";
import { ToastCard, type ToastSlides } from "./ToastCard";

/** The toasts at the bottom right, oldest at the top; only the toasts themselves take the pointer. */
export function ToastStack() {
  const controller = useController<ToastOps>();
  const toasts = useStore((s) => s.toasts);
  const reducedMotion = usePrefersReducedMotion();
  const list = useRef<HTMLOListElement>(null);
  const [slides] = useState<ToastSlides>(() => new Map());
  const tops = useRef(new Map<number, number>());
  // A toast that comes or goes moves the others (the stack grows upwards from the bottom, and a
  // leaving toast is taken out of the flow): each one that moved slides from where it was drawn.
  useLayoutEffect(() => {
    const element = list.current;
    const now = new Map<number, number>();
    // No toast, nothing to measure: the page's first layout is not forced here.
    if (element === null || element.childElementCount === 0) {
      tops.current = now;
      return;
    }
    const listTop = element.getBoundingClientRect().top;
    for (const child of element.children) {
      if (!(child instanceof HTMLElement) || child.dataset.toastId === undefined) continue;
      const id = Number(child.dataset.toastId);
      const top = listTop + child.offsetTop;
      now.set(id, top);
      const before = tops.current.get(id);
      if (!reducedMotion && before !== undefined && before !== top) slides.get(id)?.(before - top);
    }
    tops.current = now;
  }, [toasts, reducedMotion, slides]);
  return (
    <ol
      ref={list}
      aria-live="polite"
      aria-atomic="false"
      aria-label="Notifications"
      className="pointer-events-none fixed right-4 bottom-4 z-[var(--z-toast)] flex w-[min(380px,calc(100%-32px))] flex-col gap-2"
    >
      <AnimatePresence initial={true} mode="popLayout">
        {toasts.map((toast) => (
          <ToastCard key={toast.id} toast={toast} reducedMotion={reducedMotion} slides={slides} onDismiss={() => controller.dismissToast(toast.id)} />
        ))}
      </AnimatePresence>
    </ol>
  );
}
