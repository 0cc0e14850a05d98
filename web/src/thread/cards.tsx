// What the transcript draws items with: the card dispatcher, the collapsible row and the turn
// error classes stand in here until the item cards are in this build (same props, so each swaps
// for its real export); Markdown, code, diffs and tool classification are the real ones.

import { useState, type ReactNode } from "react";
import { describeToolCall, parseToolArgs, toolKind } from "./tools/toolKind";
import { MessageMarkdown } from "./markdown/MessageMarkdown";
export { describeToolCall } from "./tools/toolKind";
export { MessageMarkdown } from "./markdown/MessageMarkdown";
export { CodeBlock } from "./markdown/CodeBlock";
export { FilesChanged } from "./output/FilesChanged";
import { Wrench } from "lucide-react";
import type { ThreadItem } from "../fold/types";
import { Collapse, Spinner } from "../ui";
import { DiffCounts, SingleDiffView } from "./output/DiffView";
import { itemDiff } from "./output/FilesChanged";
import { OutputViewer } from "./output/OutputViewer";
import { diffStats } from "./tools/toolCallDiff";
import { SubagentRow } from "./subagents/SubagentRow";
import { WorkflowCard } from "./subagents/WorkflowCard";
import type { Gate } from "./transcript/derive";

export interface ItemViewProps {
  item: ThreadItem;
  gate?: Gate | null;
  answers?: unknown[] | null;
  sessionId?: string;
}

/** A tool call's coarse kind. */
export function toolKindOf(item: ThreadItem): string {
  return toolKind(typeof item.tool === "string" ? item.tool : null, parseToolArgs(item.args));
}

export function ItemView({ item, sessionId }: ItemViewProps) {
  if (item.kind === "subagent") return <SubagentRow item={item} sessionId={sessionId} />;
  if (item.kind === "workflow") return <WorkflowCard item={item} sessionId={sessionId} />;
  if (item.kind === "agentMessage") return <MessageMarkdown text={typeof item.text === "string" ? item.text : ""} stream={item.status === "inProgress"} />;
  if (item.kind === "toolCall") {
    const d = describeToolCall(item);
    const diff = itemDiff(item);
    const stats = diff ? diffStats(diff) : null;
    const output = typeof item.visibleOutput === "string" ? item.visibleOutput : "";
    const body =
      diff || output ? (
        <div className="flex flex-col gap-2 py-1">
          {diff && <SingleDiffView diff={diff} />}
          {!diff && output && <OutputViewer text={output} truncated={item.truncated === true} />}
        </div>
      ) : undefined;
    return (
      <CollapsibleRow
        icon={<Wrench size={14} />}
        label={d.verb}
        detail={d.subject?.split("\n")[0]}
        trailing={
          item.status === "inProgress" ? <Spinner size={11} label="Running" /> : stats ? <DiffCounts added={stats.added} removed={stats.removed} /> : undefined
        }
        body={body}
      />
    );
  }
  const text =
    item.kind === "reasoning" && Array.isArray(item.summary) ? item.summary.join("\n") : typeof item.text === "string" ? item.text : "";
  return <div className="whitespace-pre-wrap text-sm text-muted">{text || item.kind}</div>;
}

export interface TurnErrorClass {
  kind: "image" | "reasoning";
  remedy: "compact" | "fresh" | "none";
  message: string;
}

export function classifyTurnError(_text: string | null, _options: { ownImages?: boolean } = {}): TurnErrorClass | null {
  return null;
}

export interface CollapsibleRowProps {
  icon: ReactNode;
  label: ReactNode;
  tone?: "default" | "warn" | "danger";
  detail?: ReactNode;
  trailing?: ReactNode;
  body?: ReactNode;
}

export function CollapsibleRow({ icon, label, tone, detail, trailing, body }: CollapsibleRowProps) {
  const [open, setOpen] = useState(false);
  return (
    <div>
      <button
        type="button"
        disabled={!body}
        aria-expanded={body ? open : undefined}
        onClick={() => setOpen((v) => !v)}
        className="flex h-8 w-full min-w-0 items-center gap-2 rounded-md px-1 text-left text-sm enabled:hover:bg-hover"
      >
        <span className={tone === "danger" ? "text-danger" : tone === "warn" ? "text-warn" : "text-subtle"}>{icon}</span>
        <span className={tone === "danger" ? "font-medium text-danger-text" : "font-medium text-fg"}>{label}</span>
        {detail && <span className="min-w-0 truncate text-muted">{detail}</span>}
        <span className="flex-1" />
        {trailing}
      </button>
      {body && (
        <Collapse open={open}>
          <div className="ml-3 border-l border-line pl-4">{body}</div>
        </Collapse>
      )}
    </div>
  );
}
