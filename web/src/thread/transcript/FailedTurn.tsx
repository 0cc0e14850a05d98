import { AlertCircle } from "lucide-react";
import type { StoredAttachment } from "../../api/types";
import type { ThreadItem, Turn } from "../../fold/types";
import { useStore } from "../../store/react";
import { Tooltip } from "../../ui";
import { TurnFailure } from "./TurnFailure";
import { dismissalKey, promptText } from "./derive";

export interface FailedTurnProps {
  info: Turn;
  prompt: ThreadItem | null;
  turnId: string | null;
  sessionId: string;
  isLast: boolean;
  readOnly: boolean;
  attachments: readonly StoredAttachment[];
}

/** A failed turn's error: the full notice on the last turn, a short line on earlier ones; nothing once dismissed here. */
export function FailedTurn({ info, prompt, turnId, sessionId, isLast, readOnly, attachments }: FailedTurnProps) {
  const dismissedHere = useStore((s) => (turnId !== null ? s.prefs.dismissedTurnErrors.includes(dismissalKey(sessionId, turnId)) : false));
  if (dismissedHere) return null;
  const errorMessage = info.error?.message || "The turn failed.";
  return isLast ? (
    <TurnFailure
      message={errorMessage}
      retryable={info.error?.retryable ?? true}
      prompt={readOnly || !prompt ? null : promptText(prompt) || null}
      sessionId={sessionId}
      turnId={turnId}
      readOnly={readOnly}
      attachments={attachments}
    />
  ) : (
    <Tooltip label={errorMessage}>
      <p tabIndex={0} className="flex items-center gap-1.5 self-start text-xs text-subtle">
        <AlertCircle size={13} aria-hidden />
        <span>Failed</span>
        <span aria-hidden>·</span>
        <span className="truncate">{errorMessage}</span>
      </p>
    </Tooltip>
  );
}
