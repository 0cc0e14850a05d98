import * as RadixDialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import type { ReactNode } from "react";
import { classNames } from "./classNames";

interface FrameProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  className: string;
  children?: ReactNode;
}

/** The modal dialog with its dimming overlay; the library traps focus and handles Escape and outside presses. */
function DialogFrame({ open, onOpenChange, className, children }: FrameProps) {
  return (
    <RadixDialog.Root open={open} onOpenChange={onOpenChange}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="overlay-fade fixed inset-0 z-[var(--z-overlay)] bg-overlay" />
        <RadixDialog.Content className={className}>{children}</RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}

/** The description, or the title again for screen readers when there is none. */
function Description({ description, title, className }: { description?: ReactNode; title: ReactNode; className: string }) {
  return description ? (
    <RadixDialog.Description className={className}>{description}</RadixDialog.Description>
  ) : (
    <RadixDialog.Description className="sr-only">{title}</RadixDialog.Description>
  );
}

export interface ModalProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  hideTitle?: boolean;
  bare?: boolean;
  className?: string;
  children?: ReactNode;
}

/** A centred modal dialog. Escape or a press outside asks to close; it has no close button of its own. */
export function Modal({ open, onOpenChange, title, description, hideTitle, bare, className, children }: ModalProps) {
  return (
    <DialogFrame
      open={open}
      onOpenChange={onOpenChange}
      className={classNames(
        "modal-pop fixed left-1/2 z-[var(--z-modal)] -translate-x-1/2 rounded-2xl bg-raised shadow-pop outline-none",
        !bare && "p-5",
        className ?? "top-[14vh] w-[min(520px,calc(100%-32px))]",
      )}
    >
      <RadixDialog.Title className={classNames("text-lg font-semibold tracking-[-0.01em]", hideTitle && "sr-only")}>
        {title}
      </RadixDialog.Title>
      <Description description={description} title={title} className="mt-1 text-sm text-muted" />
      {children}
    </DialogFrame>
  );
}

export interface SheetProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  className?: string;
  children?: ReactNode;
}

/** A full-height panel at the right edge with a header and a scrolling body. */
export function Sheet({ open, onOpenChange, title, description, className, children }: SheetProps) {
  return (
    <DialogFrame
      open={open}
      onOpenChange={onOpenChange}
      className={classNames(
        "sheet-in fixed inset-y-0 right-0 z-[var(--z-modal)] flex w-[min(560px,100vw)] flex-col bg-raised shadow-pop outline-none",
        className,
      )}
    >
      <div className="flex items-start gap-3 border-b border-line px-5 py-4">
        <div className="min-w-0 flex-1">
          <RadixDialog.Title className="text-base font-semibold tracking-[-0.01em]">{title}</RadixDialog.Title>
          <Description description={description} title={title} className="text-xs text-muted" />
        </div>
        <RadixDialog.Close
          aria-label="Close"
          className="inline-flex size-7 shrink-0 items-center justify-center rounded-md text-subtle transition-colors duration-100 hover:bg-hover hover:text-fg"
        >
          <X size={16} />
        </RadixDialog.Close>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">{children}</div>
    </DialogFrame>
  );
}
