import { ChevronDown } from "lucide-react";
import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from "react";
import { classNames } from "../ui";

export interface PickerButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  icon?: ReactNode;
  label: ReactNode;
  tone?: "warn";
  /** Shown after the label, outside its truncation (a badge). */
  after?: ReactNode;
}

/** The toolbar button of a picker: icon, a label that truncates, a small chevron. */
export const PickerButton = forwardRef<HTMLButtonElement, PickerButtonProps>(function PickerButton(
  { icon, label, tone, after, className, type = "button", ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      {...rest}
      data-tone={tone}
      className={classNames(
        "inline-flex h-7 min-w-0 max-w-[240px] shrink items-center gap-1.5 rounded-md px-2 text-sm transition-colors duration-100",
        "outline-none focus-visible:ring-2 focus-visible:ring-accent disabled:pointer-events-none disabled:opacity-45",
        "data-[state=open]:bg-active",
        tone === "warn" ? "bg-warn-soft text-warn-text hover:bg-warn-soft" : "text-muted hover:bg-hover hover:text-fg",
        className,
      )}
    >
      {icon && <span className="flex size-4 shrink-0 items-center justify-center">{icon}</span>}
      <span className="min-w-0 truncate">{label}</span>
      {after}
      <ChevronDown size={12} className="shrink-0 opacity-70" aria-hidden />
    </button>
  );
});
