import { Square } from "lucide-react";
import { memo } from "react";
import type { StoredAttachment } from "../../api/types";
import type { TurnBlock } from "../../fold/types";
import { formatDuration } from "../../format/format";
import { ItemView, MessageMarkdown } from "../cards";
import { LiveStatus } from "./LiveStatus";
import { PromptBubble } from "./PromptBubble";
import { ReplyFooter } from "./ReplyFooter";
import { FailedTurn } from "./FailedTurn";
import { WorkLog } from "./WorkLog";
import { sameBlock, turnCompleted, turnStart, type AnswersMap, type AttachmentsByTurn, type GateMap } from "./derive";
import type { TurnCost, TurnSpeed } from "../../usage/analytics";

export interface TurnViewProps {
  block: TurnBlock;
  gates: GateMap;
  answers: AnswersMap;
  attachments: AttachmentsByTurn;
  sessionId: string;
  isLast: boolean;
  readOnly: boolean;
  speed: TurnSpeed | null;
  cost: TurnCost | null;
}

const noAttachments: readonly StoredAttachment[] = [];

function TurnViewInner({ block, gates, answers, attachments, sessionId, isLast, readOnly, speed, cost }: TurnViewProps) {
  const info = block.info;
  // Only a failed turn asks the store whether its error was dismissed here, so a long thread does
  // not run one store listener per turn on every streamed batch.
  const failed = info?.terminal === "failed" && info.dismissed !== true;
  const stopped = info?.terminal === "cancelled";
  const stored = (block.turnId !== null ? attachments.get(block.turnId) : undefined) ?? noAttachments;
  const live = block.running || (block.turnId === null && block.prompt === null);
  const anyImageDone = block.images.some((i) => i.status === "completed");
  const reply = typeof block.final?.text === "string" ? block.final.text : "";

  return (
    <article className="flex flex-col gap-3" data-turn={block.key}>
      {block.prompt && <PromptBubble prompt={block.prompt} sentAt={turnStart(block)} attachments={stored} />}
      {live ? (
        <>
          {block.entries.map((item) => (
            <ItemView key={item.itemId} item={item} gate={gates.get(item.itemId) ?? null} answers={answers.get(item.itemId) ?? null} sessionId={sessionId} />
          ))}
          {block.running && <LiveStatus block={block} gates={gates} sessionId={sessionId} />}
        </>
      ) : (
        block.entries.length > 0 && (
          <WorkLog block={block} gates={gates} answers={answers} sessionId={sessionId} speed={block.final ? null : speed} />
        )
      )}
      {block.images.map((item) => (
        <ItemView key={item.itemId} item={item} sessionId={sessionId} />
      ))}
      {!block.final && !block.running && anyImageDone && turnCompleted(block) && <p className="text-xs text-subtle">Completed</p>}
      {block.final && (
        <div className="flex flex-col gap-1">
          <MessageMarkdown text={reply} />
          <ReplyFooter block={block} speed={speed} cost={cost} />
        </div>
      )}
      {failed && (
        <FailedTurn
          info={info}
          prompt={block.prompt}
          turnId={block.turnId}
          sessionId={sessionId}
          isLast={isLast}
          readOnly={readOnly}
          attachments={stored}
        />
      )}
      {stopped && (
        <p className="flex items-center gap-1.5 text-xs text-subtle">
          <Square size={10} aria-hidden className="fill-current" />
          <span>Stopped</span>
          {typeof info?.durationMs === "number" && <span>after {formatDuration(info.durationMs)}</span>}
        </p>
      )}
    </article>
  );
}

/** Whether a turn must redraw: finished turns keep their props while another turn streams. */
export function sameTurnProps(a: TurnViewProps, b: TurnViewProps): boolean {
  return (
    (a.block === b.block || sameBlock(a.block, b.block)) &&
    a.gates === b.gates &&
    a.answers === b.answers &&
    a.isLast === b.isLast &&
    a.readOnly === b.readOnly &&
    a.attachments === b.attachments &&
    a.sessionId === b.sessionId &&
    (a.cost === b.cost || (JSON.stringify(a.cost?.costs ?? null) === JSON.stringify(b.cost?.costs ?? null) && a.cost?.complete === b.cost?.complete)) &&
    (a.speed?.tokensPerSecond ?? null) === (b.speed?.tokensPerSecond ?? null)
  );
}

export const TurnView = memo(TurnViewInner, sameTurnProps);
