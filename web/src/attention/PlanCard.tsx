import { ChevronDown, CircleCheck, CircleSlash, Circle, ListTodo } from "lucide-react";
import type { Controller } from "../controller";
import { useController, useStore } from "../store/react";
import { classNames, Collapse, RollingNumber, Spinner } from "../ui";
import { cardKeys, type PlanItem, type PlanStatus } from "./cards";
import { HideCardButton } from "./HideCardButton";

const statusIcons: Readonly<Record<PlanStatus, { label: string; icon: () => JSX.Element }>> = {
  completed: { label: "Done", icon: () => <CircleCheck size={14} className="text-ok" aria-hidden /> },
  inProgress: { label: "In progress", icon: () => <Spinner size={12} /> },
  cancelled: { label: "Cancelled", icon: () => <CircleSlash size={14} className="text-subtle" aria-hidden /> },
  todo: { label: "To do", icon: () => <Circle size={14} className="text-subtle" aria-hidden /> },
};

export function PlanStatusIcon({ status }: { status: PlanStatus }) {
  const { label, icon: Icon } = statusIcons[status];
  return (
    <span role="img" aria-label={label} className="inline-flex size-4 shrink-0 items-center justify-center">
      <Icon />
    </span>
  );
}

export function PlanCard({ sessionId, items }: { sessionId: string; items: readonly PlanItem[] }) {
  const controller = useController<Controller>();
  const key = cardKeys.plan(sessionId);
  const hidden = useStore((s) => s.prefs.hiddenCards.includes(key));
  const folded = useStore((s) => s.prefs.collapsedCards.includes(key));
  if (hidden) return null;
  const done = items.filter((i) => i.status === "completed").length;
  const current = items.find((i) => i.status === "inProgress");
  return (
    <section aria-label="Plan" className="rounded-xl bg-raised ring-1 ring-line">
      <div className="flex items-center gap-1 pr-1.5">
        <button
          type="button"
          aria-expanded={!folded}
          onClick={() => controller.setCardOpen(key, folded)}
          className="flex min-w-0 flex-1 items-center gap-2 px-3 py-2 text-left text-sm"
        >
          <ListTodo size={14} aria-hidden className="shrink-0 text-muted" />
          <span className="font-medium text-fg">Plan</span>
          <span className="text-xs text-muted tabular-nums">
            <RollingNumber value={String(done)} /> of {items.length} done
          </span>
          {folded && current !== undefined && (
            <span className="min-w-0 flex-1 truncate text-xs text-muted">{current.activeForm ?? current.text}</span>
          )}
          <ChevronDown size={14} aria-hidden className={classNames("ml-auto shrink-0 text-subtle transition-transform", folded && "-rotate-90")} />
        </button>
        <HideCardButton label="Hide the plan" onHide={() => controller.setCardHidden(key, true)} />
      </div>
      <Collapse open={!folded}>
        <ol className="flex max-h-[208px] flex-col gap-1 overflow-y-auto px-3 pb-2.5">
          {items.map((item, i) => (
            <li key={i} className="flex items-start gap-2 text-sm">
              <PlanStatusIcon status={item.status} />
              <span
                className={classNames(
                  item.status === "completed" && "text-subtle line-through",
                  item.status === "inProgress" && "font-medium text-fg",
                  item.status !== "completed" && item.status !== "inProgress" && "text-muted",
                )}
              >
                {item.status === "inProgress" ? (item.activeForm ?? item.text) : item.text}
              </span>
            </li>
          ))}
        </ol>
      </Collapse>
    </section>
  );
}
