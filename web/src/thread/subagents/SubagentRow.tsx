import { Bot } from "lucide-react";
import type { ThreadItem } from "../../fold/types";
import { asRecord } from "../../fold/values";
import { formatCompactNumber } from "../../format/format";
import { Spinner } from "../../ui";
import { CollapsibleRow } from "../items/CollapsibleRow";
import { MessageMarkdown } from "../markdown/MessageMarkdown";
import { SubagentControls } from "./SubagentControls";
import { failedStatuses } from "./workflow";

function text(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value : null;
}

export function SubagentRow({ item, sessionId }: { item: ThreadItem; sessionId?: string }) {
  const running = item.status === "inProgress";
  const result = asRecord(item.result);
  const usage = asRecord(item.usage);
  const output = typeof usage?.outputTokens === "number" ? usage.outputTokens : 0;
  const input = typeof usage?.inputTokens === "number" ? usage.inputTokens : 0;
  const reply = text(result?.summary) ?? text(result?.text);
  const failure = text(item.failureReason);
  const subagentId = text(item.subagentId);
  const controls = sessionId !== undefined && subagentId !== null;
  const body =
    reply || failure || controls ? (
      <div className="flex flex-col gap-2 py-1">
        {reply && <MessageMarkdown text={reply} />}
        {failure && <p className="text-sm text-danger-text">{failure}</p>}
        {controls && <SubagentControls item={item} sessionId={sessionId} subagentId={subagentId} />}
      </div>
    ) : undefined;
  return (
    <CollapsibleRow
      icon={<Bot size={15} />}
      label={running ? "Subagent working on" : "Subagent"}
      detail={text(item.objective) ?? text(item.role) ?? "a task"}
      tone={failedStatuses.has(item.status) ? "danger" : "default"}
      trailing={
        running ? (
          <span className="flex items-center gap-1.5 text-xs text-subtle">
            <Spinner size={11} />
            Running
          </span>
        ) : output !== 0 ? (
          <span className="text-xs tabular-nums text-subtle">{formatCompactNumber(input + output)} tokens</span>
        ) : undefined
      }
      body={body}
    />
  );
}
