// The item cards, Markdown, tool classification and file links the page draws with. Until the
// card set of the thread view is in this build, these are plain stand-ins with the same props:
// swap each for its real export and the page keeps working unchanged.

import type { ReactNode } from "react";
import type { ThreadItem } from "../fold/types";
import { SubagentRow } from "./subagents/SubagentRow";
import { WorkflowCard } from "./subagents/WorkflowCard";
import type { Gate } from "./transcript/derive";

export interface ItemViewProps {
  item: ThreadItem;
  gate?: Gate | null;
  answers?: unknown[] | null;
  sessionId?: string;
}

function argsOf(item: ThreadItem): Record<string, unknown> | null {
  if (typeof item.args !== "string") return null;
  try {
    const v = JSON.parse(item.args);
    return typeof v === "object" && v !== null && !Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
}

/** A tool call's coarse kind, from the words of its name. */
export function toolKindOf(item: ThreadItem): string {
  const name = typeof item.tool === "string" ? item.tool.toLowerCase() : "";
  const rules: Array<[string, RegExp]> = [
    ["question", /ask|question/],
    ["plan", /todo|plan/],
    ["agent", /agent|task/],
    ["shell", /shell|bash|exec|command|run/],
    ["write", /write|create/],
    ["edit", /edit|patch|replace/],
    ["read", /read|view|cat/],
    ["list", /list|ls|glob/],
    ["search", /search|grep|find/],
    ["web", /web|fetch|http|url/],
    ["goal", /goal|progress/],
  ];
  for (const [kind, re] of rules) if (re.test(name)) return kind;
  return "generic";
}

export interface ToolSummary {
  kind: string;
  verb: string;
  subject: string | null;
  mono: boolean;
}

export function describeToolCall(item: ThreadItem): ToolSummary {
  const kind = toolKindOf(item);
  const args = argsOf(item);
  const subject =
    (typeof args?.command === "string" && args.command) ||
    (typeof args?.path === "string" && args.path) ||
    (typeof args?.file_path === "string" && args.file_path) ||
    null;
  const running = item.status === "inProgress";
  const verbs: Record<string, [string, string]> = {
    shell: ["Running", "Ran"],
    edit: ["Editing", "Edited"],
    write: ["Writing", "Wrote"],
    read: ["Reading", "Read"],
    search: ["Searching", "Searched"],
  };
  const [now, past] = verbs[kind] ?? ["Calling", "Called"];
  return { kind, verb: running ? now : past, subject, mono: subject !== null };
}

export function ItemView({ item, sessionId }: ItemViewProps) {
  if (item.kind === "subagent") return <SubagentRow item={item} sessionId={sessionId} />;
  if (item.kind === "workflow") return <WorkflowCard item={item} sessionId={sessionId} />;
  if (item.kind === "agentMessage") return <MessageMarkdown text={typeof item.text === "string" ? item.text : ""} />;
  if (item.kind === "toolCall") {
    const d = describeToolCall(item);
    return (
      <div className="flex min-h-8 items-center gap-2 text-sm text-muted">
        <span className="font-medium text-fg">{d.verb}</span>
        {d.subject && <span className="truncate font-mono text-xs">{d.subject}</span>}
      </div>
    );
  }
  const text =
    item.kind === "reasoning" && Array.isArray(item.summary) ? item.summary.join("\n") : typeof item.text === "string" ? item.text : "";
  return <div className="whitespace-pre-wrap text-sm text-muted">{text || item.kind}</div>;
}

export function MessageMarkdown({ text }: { text: string; streaming?: boolean }) {
  return <div className="whitespace-pre-wrap text-[15px] leading-relaxed text-fg">{text}</div>;
}

export function CodeBlock({ code, label }: { code: string; language?: string; label?: string }) {
  return (
    <pre aria-label={label} className="overflow-x-auto rounded-lg bg-sunken p-3 font-mono text-xs text-fg">
      {code}
    </pre>
  );
}

/** The files a turn's entries changed, as chips. */
export function FilesChanged(_props: { entries: readonly ThreadItem[]; sessionId?: string }): ReactNode {
  return null;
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
  return (
    <details className="group">
      <summary className="flex h-8 cursor-pointer list-none items-center gap-2 text-sm">
        <span className="text-subtle">{icon}</span>
        <span className={tone === "danger" ? "font-medium text-danger-text" : "font-medium text-fg"}>{label}</span>
        {detail && <span className="truncate text-muted">{detail}</span>}
        <span className="flex-1" />
        {trailing}
      </summary>
      {body && <div className="ml-3 border-l border-line pl-4">{body}</div>}
    </details>
  );
}
