import { AnimatePresence } from "framer-motion";
import { useController, useStore } from "../store/react";
import { usePrefersReducedMotion } from "../ui/motion";
import type { ToastOps } from "./controllerOps";
import { ToastCard } from "./ToastCard";

/** The toasts at the bottom right, oldest at the top; only the toasts themselves take the pointer. */
export function ToastStack() {
  const controller = useController<ToastOps>();
  const toasts = useStore((s) => s.toasts);
  const reducedMotion = usePrefersReducedMotion();
  return (
    <ol
      aria-live="polite"
      aria-atomic="false"
      aria-label="Notifications"
      className="pointer-events-none fixed right-4 bottom-4 z-[var(--z-toast)] flex w-[min(380px,calc(100%-32px))] flex-col gap-2"
    >
      <AnimatePresence initial={true} mode="popLayout">
        {toasts.map((toast) => (
          <ToastCard key={toast.id} toast={toast} reducedMotion={reducedMotion} onDismiss={() => controller.dismissToast(toast.id)} />
        ))}
      </AnimatePresence>
    </ol>
  );
}
