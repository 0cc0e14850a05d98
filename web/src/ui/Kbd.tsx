import { classNames } from "./classNames";

export interface KbdProps {
  children?: React.ReactNode;
  className?: string;
  /** Caps inside a tooltip: no border, a light wash on the inverse background. */
  inverse?: boolean;
}

export function Kbd({ children, className, inverse = false }: KbdProps) {
  return (
    <kbd
      className={classNames(
        "inline-flex h-[18px] min-w-[18px] items-center justify-center rounded-[5px] px-1 font-sans text-2xs font-medium",
        inverse ? "bg-white/15 text-inverse-fg" : "border border-line bg-raised text-muted",
        className,
      )}
    >
      {children}
    </kbd>
  );
}

export function KeyCombo({ keys, className, inverse }: { keys: string[]; className?: string; inverse?: boolean }) {
  return (
    <span aria-hidden className={classNames("inline-flex items-center gap-0.5", className)}>
      {keys.map((key, index) => (
        <Kbd key={index} inverse={inverse}>
          {key}
        </Kbd>
      ))}
    </span>
  );
}
