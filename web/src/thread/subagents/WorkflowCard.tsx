import { ChevronDown, PanelRight, Workflow } from "lucide-react";
import { useMemo, useState } from "react";
import type { ThreadItem } from "../../fold/types";
import { humanizeIdentifier } from "../../format/format";
import { useStore } from "../../store/react";
import { Button, Sheet, Spinner, classNames } from "../../ui";
import { useThreadController } from "../ops";
import { CancelRunButton } from "./CancelRunButton";
import { StatField } from "./fields";
import { WorkflowDetails } from "./WorkflowDetails";
import { formatAgentTime, workflowTone, workflowView, type WorkflowTone } from "./workflow";

const badgeTone: Record<WorkflowTone, string> = {
  running: "bg-accent-soft text-accent-text",
  done: "bg-hover text-ok-text",
  failed: "bg-warn-soft text-warn-text",
};

const barTone: Record<WorkflowTone, string> = { running: "bg-accent", done: "bg-ok", failed: "bg-warn" };

export function WorkflowCard({ item, sessionId }: { item: ThreadItem; sessionId?: string }) {
  const controller = useThreadController();
  const key = `workflow:${item.itemId}`;
  const collapsed = useStore((s) => s.prefs.collapsedCards.includes(key));
  // The fold is read when the item changes, not on every change of the fold.
  const store = controller.store;
  const view = useMemo(() => workflowView(item, sessionId ? (store.get().threads[sessionId]?.fold ?? null) : null), [item, sessionId, store]);
  const [details, setDetails] = useState(false);
  const tone = workflowTone(view);
  const finished = view.done + view.failed;
  const title = view.objective ?? view.label;

  const toggle = () => controller.setCardOpen(key, collapsed);

  return (
    <section aria-label="Workflow" className="rounded-xl border border-line bg-raised shadow-card">
      <button type="button" aria-expanded={!collapsed} onClick={toggle} className="flex w-full items-center gap-2 px-3 py-2.5 text-left text-sm">
        <Workflow size={15} aria-hidden className="text-subtle" />
        <span className="font-medium text-fg">Workflow</span>
        <span className={classNames("rounded-full px-2 py-0.5 text-[11px] font-medium", badgeTone[tone])} data-tone={tone}>
          {view.running ? "Running" : humanizeIdentifier(view.status)}
        </span>
        {view.used > 0 && (
          <span className="text-xs tabular-nums text-subtle">
            {finished} of {view.used}
          </span>
        )}
        {collapsed && <span className="min-w-0 flex-1 truncate text-muted">{title}</span>}
        {!collapsed && <span className="flex-1" />}
        {view.running && <Spinner size={12} />}
        <ChevronDown size={14} aria-hidden className={classNames("text-subtle transition-transform duration-150", collapsed && "rotate-90")} />
      </button>
      {!collapsed && (
        <div className="flex flex-col gap-3 border-t border-line px-3 py-3">
          <p title={title} className="line-clamp-3 text-sm text-fg">
            {title}
          </p>
          {view.used > 0 && (
            <div
              role="progressbar"
              aria-label="Agents finished"
              aria-valuemin={0}
              aria-valuemax={view.used}
              aria-valuenow={finished}
              className="h-1.5 overflow-hidden rounded-full bg-hover"
            >
              <div
                className={classNames("h-full rounded-full transition-[width] duration-300 motion-reduce:transition-none", barTone[tone])}
                style={{ width: `${(finished / view.used) * 100}%` }}
              />
            </div>
          )}
          <div className="grid grid-cols-4 gap-3">
            <StatField label="Agents" value={view.used} />
            {view.running ? <StatField label="Working" value={view.working} /> : <StatField label="Done" value={view.done} />}
            <StatField label="Tool calls" value={view.toolCalls ?? "Not known"} />
            <StatField label="Longest agent" value={formatAgentTime(view.longestMs)} />
          </div>
          {view.failed > 0 && (
            <p className="text-sm text-warn-text">
              {view.failed} of {view.used} {view.used === 1 ? "agent" : "agents"} did not finish.
            </p>
          )}
          <div className="flex items-center gap-1">
            <Button variant="ghost" size="sm" onClick={() => setDetails(true)}>
              <PanelRight size={13} aria-hidden />
              Details
            </Button>
            {view.running && view.runId && sessionId && <CancelRunButton sessionId={sessionId} runId={view.runId} />}
          </div>
        </div>
      )}
      <Sheet open={details} onOpenChange={setDetails} title="Workflow" description={title}>
        <WorkflowDetails view={view} sessionId={sessionId} />
      </Sheet>
    </section>
  );
}
