import { memo } from "react";
import type { ThreadItem } from "../../fold/types";
import { SubagentRow } from "../subagents/SubagentRow";
import { WorkflowCard } from "../subagents/WorkflowCard";
import { CompactionDivider } from "./CompactionDivider";
import { GeneratedImage } from "./GeneratedImage";
import { OtherItemRow } from "./OtherItemRow";
import { ReasoningRow } from "./ReasoningRow";
import { ReplyText } from "./ReplyText";
import { SteeredMessage } from "./SteeredMessage";
import { ToolCallCard, type Gate } from "./ToolCallCard";
import { UserShellRow } from "./UserShellRow";

export interface ItemViewProps {
  item: ThreadItem;
  gate?: Gate | null;
  answers?: readonly unknown[] | null;
  sessionId?: string | null;
}

/**
 * The card of one transcript item, by its kind. Memoised on its props: the fold keeps an unchanged
 * item the same object, so a streaming turn redraws only the items that changed.
 */
export const ItemView = memo(function ItemView({ item, gate = null, answers = null, sessionId = null }: ItemViewProps) {
  switch (item.kind) {
    case "agentMessage":
      if (!item.text || item.text.trim() === "") return null;
      return <ReplyText item={item} streaming={item.status === "inProgress"} />;
    case "generatedImage":
      return <GeneratedImage item={item} />;
    case "reasoning":
      return <ReasoningRow item={item} />;
    case "toolCall":
      return <ToolCallCard item={item} gate={gate} answers={answers} sessionId={sessionId} />;
    case "userShell":
      return <UserShellRow item={item} sessionId={sessionId} />;
    case "compaction":
      return <CompactionDivider item={item} />;
    case "userMessage":
      return <SteeredMessage item={item} />;
    case "subagent":
      return <SubagentRow item={item} sessionId={sessionId ?? undefined} />;
    case "workflow":
      return <WorkflowCard item={item} sessionId={sessionId ?? undefined} />;
    default:
      return <OtherItemRow item={item} />;
  }
});
