import { forwardRef } from "react";
import type { ButtonHTMLAttributes } from "react";
import { classNames } from "./classNames";
import { Spinner } from "./Spinner";

export type ButtonVariant = "primary" | "accent" | "secondary" | "ghost" | "danger";
export type ButtonSize = "sm" | "md";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
}

const variants: Record<ButtonVariant, string> = {
  primary: "bg-inverse text-inverse-fg hover:opacity-90",
  accent: "bg-accent text-accent-fg hover:bg-accent-hover",
  secondary: "bg-raised text-fg shadow-btn hover:bg-hover",
  ghost: "text-muted hover:bg-hover hover:text-fg",
  danger: "text-danger-text ring-1 ring-line-strong hover:bg-danger-soft",
};

const sizes: Record<ButtonSize, string> = {
  sm: "h-7 gap-1.5 rounded-md px-2.5 text-sm",
  md: "h-8 gap-2 rounded-lg px-3 text-sm",
};

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "secondary", size = "md", loading = false, disabled, type = "button", className, children, ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      className={classNames(
        "inline-flex items-center justify-center font-medium whitespace-nowrap",
        "transition-[background-color,color,opacity,transform,scale] duration-150 ease-out active:scale-[.97]",
        "disabled:pointer-events-none disabled:opacity-45",
        variants[variant],
        sizes[size],
        className,
      )}
      {...rest}
    >
      {loading && <Spinner size={12} />}
      {children}
    </button>
  );
});

export type IconButtonSize = "xs" | "sm" | "md";

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "aria-label"> {
  label: string;
  size?: IconButtonSize;
  active?: boolean;
}

const iconSizes: Record<IconButtonSize, string> = {
  xs: "size-6 rounded-md",
  sm: "size-7 rounded-md",
  md: "size-8 rounded-lg",
};

/** A square icon-only button. It shows no tooltip itself: views wrap it in a Tooltip with the same label. */
export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { label, size = "sm", active = false, type = "button", className, children, ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      aria-label={label}
      className={classNames(
        "inline-flex shrink-0 items-center justify-center hover:bg-hover hover:text-fg",
        "transition-[background-color,color,transform,scale] duration-150 ease-out active:scale-[.94]",
        "disabled:pointer-events-none disabled:opacity-40",
        active ? "bg-active text-fg" : "text-muted",
        iconSizes[size],
        className,
      )}
      {...rest}
    >
      {children}
    </button>
  );
});
