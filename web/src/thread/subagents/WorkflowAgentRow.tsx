import { RotateCw, SkipForward } from "lucide-react";
import { formatDuration } from "../../format/format";
import { useStore } from "../../store/react";
import { busyKeys } from "../../store/state";
import { IconButton, Spinner, Tooltip, classNames } from "../../ui";
import { useThreadController } from "../ops";
import type { WorkflowAgent } from "./workflow";

export interface AgentControls {
  sessionId: string;
  runId: string;
}

export function WorkflowAgentRow({ agent, controls }: { agent: WorkflowAgent; controls: AgentControls | null }) {
  const controller = useThreadController();
  const failed = agent.terminal !== null && agent.terminal !== "completed";
  const busy = useStore((s) => (controls ? busyKeys.workflow(controls.sessionId, controls.runId, agent.childId) in s.busy : false));
  const duration = agent.durationMs === null ? "" : formatDuration(agent.durationMs) || "0s";
  const act = (action: string) =>
    controls && void controller.workflowAction(controls.sessionId, action, controls.runId, { childId: agent.childId, attempt: agent.attempt });
  return (
    <li className="flex h-8 items-center gap-2 text-sm">
      {agent.terminal !== null ? (
        <span aria-hidden className={classNames("size-2 shrink-0 rounded-full", failed ? "bg-danger" : "bg-ok")} />
      ) : (
        <Spinner size={10} />
      )}
      <span title={agent.id} className="min-w-0 truncate font-mono text-xs text-fg">
        {agent.id}
      </span>
      {agent.attempt > 1 && <span className="text-xs text-subtle">try {agent.attempt}</span>}
      {agent.toolCalls !== null && (
        <span className="text-xs text-subtle">
          {agent.toolCalls} {agent.toolCalls === 1 ? "call" : "calls"}
        </span>
      )}
      <span className="flex-1" />
      <span className="w-12 text-right text-xs tabular-nums text-subtle">{duration}</span>
      {controls && agent.terminal === null && (
        <Tooltip label="Skip this agent">
          <IconButton label={`Skip ${agent.id}`} size="xs" disabled={busy} onClick={() => act("skip")}>
            <SkipForward size={13} />
          </IconButton>
        </Tooltip>
      )}
      {controls && failed && (
        <Tooltip label="Run this agent again">
          <IconButton label={`Retry ${agent.id}`} size="xs" disabled={busy} onClick={() => act("retry")}>
            <RotateCw size={13} />
          </IconButton>
        </Tooltip>
      )}
    </li>
  );
}
