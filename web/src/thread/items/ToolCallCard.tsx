import {
  AlertCircle,
  Bot,
  FilePen,
  FilePlus,
  FileText,
  FolderTree,
  Globe,
  ListTodo,
  MessageCircleQuestionMark,
  Search,
  SquareTerminal,
  Target,
  Wrench,
  type LucideIcon,
} from "lucide-react";
import { memo } from "react";
import type { ThreadItem } from "../../fold/types";
import { humanizeIdentifier } from "../../format/format";
import { Spinner } from "../../ui";
import { CodeBlock } from "../markdown/CodeBlock";
import { DiffCounts, SingleDiffView } from "../output/DiffView";
import { itemDiff } from "../output/FilesChanged";
import { OutputViewer } from "../output/OutputViewer";
import { storedOutput } from "../output/storedOutput";
import { diffStats, type ToolDiff } from "../tools/toolCallDiff";
import { describeToolCall, parseToolArgs, type ToolCallSummary, type ToolKind } from "../tools/toolKind";
import { editOutputRest } from "../tools/toolCallDiff";
import { CollapsibleRow } from "./CollapsibleRow";
import { failedStatuses, lastOutputLine } from "./lastOutputLine";
import { OpenInFilesButton } from "./OpenInFilesButton";
import { QuestionAnswers } from "./QuestionAnswers";
import { TaskControls } from "./TaskControls";

export type Gate = "approval" | "input";

export const toolIcons: Record<ToolKind, LucideIcon> = {
  shell: SquareTerminal,
  read: FileText,
  edit: FilePen,
  write: FilePlus,
  search: Search,
  list: FolderTree,
  web: Globe,
  question: MessageCircleQuestionMark,
  plan: ListTodo,
  agent: Bot,
  goal: Target,
  generic: Wrench,
};

const summaries = new WeakMap<ThreadItem, ToolCallSummary>();

/** The summary of a tool-call item, computed once per item object. */
export function itemSummary(item: ThreadItem): ToolCallSummary {
  let summary = summaries.get(item);
  if (summary === undefined) {
    summary = describeToolCall(item);
    summaries.set(item, summary);
  }
  return summary;
}

function firstLine(text: string | null): string | null {
  if (text === null) return null;
  return text.split("\n", 1)[0];
}

export interface ToolCallCardProps {
  item: ThreadItem;
  gate?: Gate | null;
  answers?: readonly unknown[] | null;
  sessionId?: string | null;
}

export const ToolCallCard = memo(function ToolCallCard({ item, gate = null, answers = null, sessionId = null }: ToolCallCardProps) {
  const summary = itemSummary(item);
  const { kind } = summary;
  const diff: ToolDiff | null = kind === "edit" || kind === "write" ? itemDiff(item) : null;
  const running = item.status === "inProgress";
  const failed = failedStatuses.has(item.status);
  const Icon = toolIcons[kind];

  let trailing: React.ReactNode = null;
  if (gate) {
    trailing = <span className="text-warn-text">{gate === "approval" ? "Waiting for approval" : "Waiting for your answer"}</span>;
  } else if (running) {
    trailing =
      item.background === true ? (
        <>
          <Spinner size={12} label="Running in the background" />
          <span className="text-subtle">In the background</span>
        </>
      ) : (
        <Spinner size={12} label="Running" />
      );
  } else if (failed) {
    trailing = <span className="text-danger-text">{humanizeIdentifier(item.status)}</span>;
  } else if (diff) {
    const stats = diffStats(diff);
    trailing = <DiffCounts added={stats.added} removed={stats.removed} />;
  }

  const output = typeof item.visibleOutput === "string" ? item.visibleOutput : "";
  let outputText = output;
  if (output !== "" && diff && item.truncated !== true && (kind === "edit" || kind === "write")) {
    const rest = editOutputRest(output);
    if (rest !== null) outputText = rest;
  }
  const args = kind === "generic" ? parseToolArgs(item.args) : null;
  const failureReason = typeof item.failureReason === "string" && item.failureReason !== "" ? item.failureReason : null;

  const parts: React.ReactNode[] = [];
  if (summary.note) parts.push(<p key="note" className="text-xs text-muted">{summary.note}</p>);
  if (kind === "question") {
    parts.push(<QuestionAnswers key="answers" item={item} answers={answers} />);
  } else {
    if (kind === "shell" && summary.subject !== null && summary.subject.includes("\n")) {
      parts.push(<CodeBlock key="command" code={summary.subject} language="bash" />);
    }
    if (diff) parts.push(<SingleDiffView key="diff" diff={diff} />);
    if (outputText.trim() !== "") {
      parts.push(
        <OutputViewer
          key="output"
          text={outputText}
          truncated={item.truncated === true}
          label={kind === "shell" ? "Output" : undefined}
          stored={storedOutput(item, sessionId)}
        />,
      );
    }
    if (args) parts.push(<CodeBlock key="args" code={JSON.stringify(args, null, 2)} language="json" />);
  }
  if (failureReason) {
    parts.push(
      <p key="failure" className="flex items-start gap-1.5 text-xs text-danger-text">
        <AlertCircle size={13} className="mt-0.5 shrink-0" aria-hidden />
        {failureReason}
      </p>,
    );
  }

  const subjectLine = firstLine(summary.subject);
  let actions: React.ReactNode = null;
  if (sessionId) {
    if (running && !gate) actions = <TaskControls item={item} sessionId={sessionId} />;
    else if (!running && subjectLine && (kind === "read" || kind === "edit" || kind === "write")) {
      actions = <OpenInFilesButton sessionId={sessionId} path={subjectLine} />;
    }
  }

  return (
    <CollapsibleRow
      icon={<Icon size={14} aria-hidden />}
      label={summary.verb}
      tone={gate ? "warn" : failed ? "danger" : "default"}
      chip={subjectLine}
      mono={summary.mono}
      trailing={trailing}
      body={parts.length > 0 ? parts : null}
      preview={running && kind === "shell" ? lastOutputLine(output) : null}
      actions={actions}
    />
  );
});
