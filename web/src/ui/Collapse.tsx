import { useLayoutEffect, useRef } from "react";
import type { ReactNode } from "react";
import { classNames } from "./classNames";

export interface CollapseProps {
  open: boolean;
  className?: string;
  children?: ReactNode;
}

/**
 * Animates height through a one-row grid (1fr open, 0fr closed). Children mount the first time it opens
 * and stay mounted; while closed they are hidden and inert.
 */
export function Collapse({ open, className, children }: CollapseProps) {
  const everOpened = useRef(open);
  if (open) everOpened.current = true;
  const outer = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const element = outer.current;
    if (!element) return;
    if (open) element.removeAttribute("inert");
    else element.setAttribute("inert", "");
  }, [open]);

  return (
    <div
      ref={outer}
      aria-hidden={open ? undefined : true}
      className={classNames("grid transition-[grid-template-rows,opacity] duration-[260ms] ease-out", className)}
      style={{ gridTemplateRows: open ? "1fr" : "0fr", opacity: open ? 1 : 0 }}
    >
      <div className="min-h-0 overflow-hidden">{everOpened.current ? children : null}</div>
    </div>
  );
}
