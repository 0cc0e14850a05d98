import * as RadixPopover from "@radix-ui/react-popover";
import type { ReactNode } from "react";
import { classNames } from "./classNames";
import { popoverDefaults } from "./platform";

export const PopoverRoot = RadixPopover.Root;
export const PopoverTrigger = RadixPopover.Trigger;
export const PopoverAnchor = RadixPopover.Anchor;
export const PopoverClose = RadixPopover.Close;

export interface PopoverContentProps {
  align?: "start" | "center" | "end";
  side?: "top" | "right" | "bottom" | "left";
  sideOffset?: number;
  className?: string;
  /** Leave the focus where it is when opening (hover cards). */
  keepFocus?: boolean;
  children?: ReactNode;
  onPointerEnter?: () => void;
  onPointerLeave?: () => void;
}

/** A raised, portalled panel attached to its trigger, with the shared placement defaults. */
export function PopoverContent({
  align = "center",
  side = "bottom",
  sideOffset = 6,
  className,
  keepFocus = false,
  children,
  onPointerEnter,
  onPointerLeave,
}: PopoverContentProps) {
  return (
    <RadixPopover.Portal>
      <RadixPopover.Content
        align={align}
        side={side}
        sideOffset={sideOffset}
        {...popoverDefaults}
        onOpenAutoFocus={keepFocus ? (event) => event.preventDefault() : undefined}
        onPointerEnter={onPointerEnter}
        onPointerLeave={onPointerLeave}
        className={classNames(
          "pop z-[var(--z-dropdown)] max-w-[calc(100vw-24px)] max-h-[var(--radix-popover-content-available-height)] overflow-y-auto",
          "rounded-xl bg-raised p-3 text-sm shadow-pop outline-none",
          className,
        )}
      >
        {children}
      </RadixPopover.Content>
    </RadixPopover.Portal>
  );
}
