import { memo, useState } from "react";
import type { StoredAttachment } from "../../api/types";
import type { ThreadItem } from "../../fold/types";
import { formatClockTime, formatDateTime } from "../../format/format";
import { AttachmentStrip } from "../../composer";
import { CopyButton, Tooltip, classNames } from "../../ui";
import { isLongPrompt, promptText } from "./derive";

export interface PromptBubbleProps {
  prompt: ThreadItem;
  sentAt: number | null;
  attachments: readonly StoredAttachment[];
}

// Memoised: a running turn redraws on every streamed batch, its prompt does not change.
export const PromptBubble = memo(function PromptBubble({ prompt, sentAt, attachments }: PromptBubbleProps) {
  const text = promptText(prompt);
  const long = isLongPrompt(text);
  const [expanded, setExpanded] = useState(false);
  const clipped = long && !expanded;
  return (
    <div className="group/prompt flex flex-col items-end gap-1.5">
      {attachments.length > 0 && <AttachmentStrip files={attachments} />}
      <div
        className={classNames(
          "relative max-w-[85%] rounded-2xl bg-raised px-4 py-2.5 text-[15px] leading-relaxed whitespace-pre-wrap text-fg shadow-btn",
          clipped && "max-h-[16.5rem] overflow-hidden [mask-image:linear-gradient(to_bottom,black_70%,transparent)]",
        )}
        data-clipped={clipped || undefined}
      >
        {text}
      </div>
      <div className="flex items-center gap-1 text-xs text-subtle opacity-0 transition-opacity duration-150 group-hover/prompt:opacity-100 group-focus-within/prompt:opacity-100">
        {long && (
          <button type="button" className="rounded px-1.5 py-0.5 hover:bg-hover hover:text-fg" onClick={() => setExpanded((v) => !v)}>
            {expanded ? "Show less" : "Show all"}
          </button>
        )}
        <CopyButton text={text} label="Copy prompt" />
        {sentAt !== null && (
          <Tooltip label={`Sent ${formatDateTime(sentAt)}`}>
            <span tabIndex={0} className="px-1 tabular-nums">
              {formatClockTime(sentAt)}
            </span>
          </Tooltip>
        )}
      </div>
    </div>
  );
});
