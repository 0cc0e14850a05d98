import { humanizeIdentifier } from "../../format/format";
import { useStore } from "../../store/react";
import { MessageMarkdown } from "../markdown/MessageMarkdown";
import { RunField, StatField } from "./fields";
import { WorkflowAgentRow, type AgentControls } from "./WorkflowAgentRow";
import { formatAgentTime, type WorkflowView } from "./workflow";

export function WorkflowDetails({ view, sessionId }: { view: WorkflowView; sessionId?: string }) {
  const readOnly = useStore((s) => (sessionId ? (s.threads[sessionId]?.readOnly ?? true) : true));
  const controls: AgentControls | null = sessionId && view.runId && !readOnly ? { sessionId, runId: view.runId } : null;
  const status = view.running ? "Running" : humanizeIdentifier(view.status);
  return (
    <div className="flex flex-col gap-6">
      <div className="grid grid-cols-3 gap-4">
        <StatField label="Status" value={status} />
        <StatField label="Agents used" value={view.used} />
        <StatField label="Working" value={view.working} />
        <StatField label="Done" value={view.done} />
        <StatField label="Failed" value={view.failed} />
        <StatField label="Tool calls" value={view.toolCalls ?? "Not known"} />
        <StatField label="Longest agent" value={formatAgentTime(view.longestMs)} />
        <StatField label="Agent time" value={formatAgentTime(view.agentMs)} />
        <StatField label="Started by" value={view.trigger ? humanizeIdentifier(view.trigger) : "Not known"} />
      </div>
      {view.failure && (
        <section className="flex flex-col gap-1">
          <h3 className="text-xs font-semibold text-subtle">Last failure</h3>
          <p className="text-sm text-danger-text">{view.failure}</p>
        </section>
      )}
      <section className="flex flex-col gap-1">
        <h3 className="text-xs font-semibold text-subtle">Agents</h3>
        {view.agents.length === 0 ? (
          <p className="text-sm text-muted">No agents reported yet.</p>
        ) : (
          <ul className="flex flex-col">
            {view.agents.map((agent) => (
              <WorkflowAgentRow key={agent.childId} agent={agent} controls={controls} />
            ))}
          </ul>
        )}
      </section>
      {view.summary && (
        <section className="flex flex-col gap-1">
          <h3 className="text-xs font-semibold text-subtle">
            Report{view.summaryStatus ? ` · ${humanizeIdentifier(view.summaryStatus)}` : ""}
          </h3>
          <MessageMarkdown text={view.summary} />
        </section>
      )}
      <section className="flex flex-col gap-1">
        <h3 className="text-xs font-semibold text-subtle">Run</h3>
        <RunField label="Run" value={view.runId} />
        <RunField label="Script" value={view.scriptId} />
        <RunField label="Admitted" value={view.admitted ? "Yes" : "No"} />
        <RunField label="Deferred" value={view.deferred ? "Ran in the background" : null} />
      </section>
    </div>
  );
}
