import { classNames } from "./classNames";

export interface SpinnerProps {
  size?: number;
  label?: string;
  className?: string;
}

/** A turning ring in the current text colour; announced as a status only when labelled. */
export function Spinner({ size = 14, label, className }: SpinnerProps) {
  return (
    <span
      className={classNames("spin-ring shrink-0", className)}
      style={{ width: size, height: size }}
      {...(label ? { role: "status", "aria-label": label } : { "aria-hidden": true })}
    />
  );
}

export function Shimmer({ children, className }: { children?: React.ReactNode; className?: string }) {
  return <span className={classNames("shimmer", className)}>{children}</span>;
}
