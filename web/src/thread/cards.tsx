// The item cards, Markdown, tool classification and file links the page draws with.

import type { ThreadItem } from "../fold/types";
import { itemSummary } from "./items/ToolCallCard";
import { CodeBlock as Block } from "./markdown/CodeBlock";

export { ItemView } from "./items/ItemView";
export type { ItemViewProps } from "./items/ItemView";
export { CollapsibleRow } from "./items/CollapsibleRow";
export type { CollapsibleRowProps } from "./items/CollapsibleRow";
export { MessageMarkdown } from "./markdown/MessageMarkdown";
export { FilesChanged } from "./output/FilesChanged";
export { classifyTurnError } from "./items/classifyTurnError";
export type { TurnErrorClass } from "./items/classifyTurnError";
export { describeToolCall } from "./tools/toolKind";
export type { ToolCallSummary as ToolSummary } from "./tools/toolKind";

/** A tool call's coarse kind, from its name and arguments. */
export function toolKindOf(item: ThreadItem): string {
  return itemSummary(item).kind;
}

/** A code block; the label is the language it shows. */
export function CodeBlock({ code, language, label }: { code: string; language?: string; label?: string }) {
  return <Block code={code} language={language ?? label ?? null} />;
}

/** A turn's stored attachments above its prompt. */
export function AttachmentStrip({ attachments }: { attachments: readonly { name: string; kind: string; url: string }[] }) {
  return (
    <div className="flex flex-wrap justify-end gap-1.5">
      {attachments.map((a, i) =>
        a.kind === "image" ? (
          <img key={i} src={a.url} alt={a.name} className="size-16 rounded-lg object-cover" />
        ) : (
          <span key={i} className="rounded-md bg-hover px-2 py-1 text-xs text-muted">
            {a.name}
          </span>
        ),
      )}
    </div>
  );
}
