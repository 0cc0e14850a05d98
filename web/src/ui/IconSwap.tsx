import { AnimatePresence, m } from "framer-motion";
import { useState } from "react";
import type { ReactNode } from "react";
import { classNames } from "./classNames";
import { prefersReducedMotion } from "./motion";

const ease = [0.23, 1, 0.32, 1] as const;
const hidden = { opacity: 0, scale: 0.4, filter: "blur(6px)" };
const shown = { opacity: 1, scale: 1, filter: "blur(0px)" };

/** Cross-fades between icons keyed by value, both in one grid cell. */
export function IconSwap({ value, children, className }: { value: string; children?: ReactNode; className?: string }) {
  const [reduced] = useState(prefersReducedMotion);
  return (
    <span className={classNames("inline-grid place-items-center", className)}>
      <AnimatePresence mode="popLayout" initial={false}>
        <m.span
          key={value}
          data-icon={value}
          className="col-start-1 row-start-1 inline-flex"
          initial={reduced ? false : hidden}
          animate={shown}
          exit={reduced ? { opacity: 0 } : hidden}
          transition={{ duration: 0.18, ease }}
        >
          {children}
        </m.span>
      </AnimatePresence>
    </span>
  );
}
