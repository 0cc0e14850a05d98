import * as RadixTooltip from "@radix-ui/react-tooltip";
import type { ReactElement, ReactNode } from "react";
import { KeyCombo } from "./Kbd";
import { popoverDefaults } from "./platform";

/** Mounted once around the app: tooltips open after 450 ms, and at once right after another closed. */
export function TooltipProvider({ children }: { children?: ReactNode }) {
  return (
    <RadixTooltip.Provider delayDuration={450} skipDelayDuration={250}>
      {children}
    </RadixTooltip.Provider>
  );
}

export interface TooltipProps {
  label: ReactNode;
  shortcut?: string[];
  side?: "top" | "right" | "bottom" | "left";
  align?: "start" | "center" | "end";
  /** The trigger itself; no wrapper element is added. */
  children: ReactElement;
}

export function Tooltip({ label, shortcut, side = "bottom", align = "center", children }: TooltipProps) {
  return (
    <RadixTooltip.Root>
      <RadixTooltip.Trigger asChild>{children}</RadixTooltip.Trigger>
      <RadixTooltip.Portal>
        <RadixTooltip.Content
          side={side}
          align={align}
          sideOffset={6}
          {...popoverDefaults}
          className="pop z-[var(--z-tooltip)] flex max-w-[min(360px,calc(100vw-24px))] items-center gap-2 rounded-md bg-inverse px-2 py-1 text-xs font-medium text-inverse-fg"
        >
          <span>{label}</span>
          {shortcut && shortcut.length > 0 && <KeyCombo keys={shortcut} inverse className="opacity-80" />}
        </RadixTooltip.Content>
      </RadixTooltip.Portal>
    </RadixTooltip.Root>
  );
}
