import { memo } from "react";
import type { ThreadItem } from "../../fold/types";
import { Shimmer, Spinner } from "../../ui";
import { MessageMarkdown } from "../markdown/MessageMarkdown";
import { CollapsibleRow } from "./CollapsibleRow";

function firstNonBlankLine(text: string): string | null {
  return text.split("\n").find((line) => line.trim() !== "")?.trim() ?? null;
}

export const ReasoningRow = memo(function ReasoningRow({ item }: { item: ThreadItem }) {
  const entries = (Array.isArray(item.summary) ? item.summary : []).filter((s): s is string => typeof s === "string" && s.trim() !== "");
  const body = entries.length > 0 ? entries.join("\n\n") : typeof item.text === "string" ? item.text : "";
  const running = item.status === "inProgress";
  const source = entries.length > 0 ? entries[entries.length - 1] : body;
  const detail = firstNonBlankLine(source)?.replaceAll("**", "") ?? null;
  return (
    <CollapsibleRow
      icon={running ? <Spinner size={12} /> : <span className="size-1.5 rounded-full bg-current" aria-hidden />}
      label={running ? <Shimmer>Thinking</Shimmer> : <span className="text-muted">Thought</span>}
      detail={detail}
      body={body.trim() !== "" ? <MessageMarkdown text={body} className="text-sm text-muted" /> : null}
    />
  );
});
