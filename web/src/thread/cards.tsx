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
