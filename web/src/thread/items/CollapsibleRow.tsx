import { ChevronRight } from "lucide-react";
import { useId, useState, type ReactNode } from "react";
import { Collapse, classNames } from "../../ui";

export type RowTone = "default" | "warn" | "danger";

export interface CollapsibleRowProps {
  icon: ReactNode;
  label: ReactNode;
  tone?: RowTone;
  chip?: string | null;
  mono?: boolean;
  detail?: ReactNode;
  trailing?: ReactNode;
  body?: ReactNode;
  preview?: ReactNode;
  actions?: ReactNode;
  initiallyOpen?: boolean;
}

const iconTone: Record<RowTone, string> = { default: "text-subtle", warn: "text-warn", danger: "text-danger" };

/** One line of the transcript that opens onto its details. */
export function CollapsibleRow({
  icon,
  label,
  tone = "default",
  chip,
  mono = false,
  detail,
  trailing,
  body,
  preview,
  actions,
  initiallyOpen = false,
}: CollapsibleRowProps) {
  const [open, setOpen] = useState(initiallyOpen);
  const bodyId = useId();
  const hasBody = body !== undefined && body !== null && body !== false;
  const row = (
    <button
      type="button"
      disabled={!hasBody}
      aria-expanded={hasBody ? open : undefined}
      aria-controls={hasBody ? bodyId : undefined}
      onClick={() => setOpen((value) => !value)}
      className="group/row flex h-8 min-w-0 flex-1 items-center gap-2 rounded-md px-1.5 text-left text-sm enabled:hover:bg-hover disabled:cursor-default"
    >
      <span className={classNames("relative grid size-4 shrink-0 place-items-center", iconTone[tone])}>
        <span
          className={classNames(
            "grid place-items-center transition-opacity duration-150",
            hasBody && "group-hover/row:opacity-0 group-focus-visible/row:opacity-0",
            hasBody && open && "opacity-0",
          )}
        >
          {icon}
        </span>
        {hasBody && (
          <ChevronRight
            size={14}
            aria-hidden
            className={classNames(
              "absolute text-subtle opacity-0 transition-[opacity,transform] duration-150 group-hover/row:opacity-100 group-focus-visible/row:opacity-100",
              open && "rotate-90 opacity-100",
            )}
          />
        )}
      </span>
      <span className={classNames("shrink-0 font-medium", tone === "danger" ? "text-danger-text" : "text-fg")}>{label}</span>
      {chip && (
        <span className={classNames("min-w-0 truncate rounded-md bg-active px-1.5 py-0.5 text-xs text-muted", mono && "font-mono")}>
          {chip}
        </span>
      )}
      {detail && <span className="min-w-0 truncate text-xs text-subtle">{detail}</span>}
      <span className="flex-1" />
      {trailing && <span className="flex shrink-0 items-center gap-1.5 text-xs">{trailing}</span>}
    </button>
  );
  return (
    <div className="enter-up min-w-0">
      {actions ? (
        <div className="flex min-w-0 items-center gap-1">
          {row}
          <div className="flex shrink-0 items-center gap-1">{actions}</div>
        </div>
      ) : (
        row
      )}
      {!open && preview && <div className="ml-8 truncate font-mono text-xs text-subtle">{preview}</div>}
      {hasBody && (
        <Collapse open={open}>
          <div id={bodyId} className="my-1 ml-3.5 flex flex-col gap-2 border-l border-line pl-4">
            {body}
          </div>
        </Collapse>
      )}
    </div>
  );
}
