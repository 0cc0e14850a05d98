import { AlertTriangle, X } from "lucide-react";
import type { StoredAttachment } from "../../api/types";
import { rereadAttachments, toAttachmentPreview, toWireAttachment } from "../../composer/attachments";
import { useStore } from "../../store/react";
import { Button, IconButton, Tooltip } from "../../ui";
import { classifyTurnError } from "../cards";
import { useThreadController, type ResendOptions } from "../ops";

export interface TurnFailureProps {
  message: string;
  retryable: boolean;
  prompt: string | null;
  sessionId: string;
  turnId: string | null;
  readOnly: boolean;
  attachments: readonly StoredAttachment[];
}

interface Remedy {
  label: string;
  tip: string;
  variant: "accent" | "secondary";
  run: () => Promise<unknown>;
}

/** The last turn's failure, with what the user can do about it. */
export function TurnFailure({ message, retryable, prompt, sessionId, turnId, readOnly, attachments }: TurnFailureProps) {
  const controller = useThreadController();
  const image = useStore((s) => s.sessions[sessionId]?.mode === "image");
  const ownImages = attachments.some((a) => a.kind === "image");
  const classified = classifyTurnError(message, { ownImages });
  const fresh = image || classified?.remedy === "fresh";
  const dismiss = () => controller.dismissTurnError(sessionId, turnId);

  /** Reads the turn's files back, dismisses the error and runs the action with them. */
  const resend = async (action: (extras: ResendOptions) => Promise<unknown>) => {
    let extras: ResendOptions = {};
    if (attachments.length > 0) {
      try {
        const files = await rereadAttachments(attachments);
        extras = { attachments: files.map(toWireAttachment), previews: files.map(toAttachmentPreview) };
      } catch (error) {
        controller.toast("error", "Could not read the attached files again", error instanceof Error ? error.message : String(error));
        return;
      }
    }
    dismiss();
    await action(extras);
  };

  let remedy: Remedy | null = null;
  if (!readOnly && classified && classified.remedy !== "none") {
    remedy = fresh
      ? {
          label: image ? "Start a fresh image" : "Start a fresh thread",
          tip: "Start a thread beside this one, without the history that cannot be sent",
          variant: "accent",
          run: () => resend((x) => controller.freshThread(sessionId, prompt ?? undefined, x)),
        }
      : {
          label: prompt ? "Compact and retry" : "Compact this thread",
          tip: "Summarize the history, leave behind what cannot be sent, and carry on",
          variant: "accent",
          run: () => resend((x) => controller.compactAndRetry(sessionId, prompt ?? "", x)),
        };
  } else if (!readOnly && classified) {
    remedy = {
      label: image ? "Start a fresh image" : "Compact the thread",
      tip: "If the image you sent opens fine elsewhere, an older one in this thread is the unreadable one",
      variant: "secondary",
      run: async () => {
        dismiss();
        await (image ? controller.freshThread(sessionId) : controller.compactAndRetry(sessionId, ""));
      },
    };
  } else if (!readOnly && prompt && retryable) {
    remedy = image
      ? {
          label: "Start a fresh image",
          tip: "Start a fresh image with the same prompt",
          variant: "secondary",
          run: () => resend((x) => controller.freshThread(sessionId, prompt, x)),
        }
      : {
          label: "Retry",
          tip: "Send the same prompt again",
          variant: "secondary",
          run: () => resend((x) => controller.retryTurn(sessionId, prompt, x)),
        };
  }

  return (
    <div role="alert" className="flex items-start gap-3 rounded-xl border border-line bg-raised p-4 shadow-card">
      <AlertTriangle size={18} aria-hidden className="mt-0.5 shrink-0 text-danger" />
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <p className="text-sm font-medium text-fg">{classified ? "This thread cannot go on as it is" : "This turn failed"}</p>
        <p className="text-sm text-muted">{classified ? classified.message : message}</p>
        {classified && <p className="text-xs break-words text-subtle">{message}</p>}
        {remedy && (
          <div className="mt-2">
            <Tooltip label={remedy.tip}>
              <Button variant={remedy.variant} size="sm" onClick={() => void remedy.run()}>
                {remedy.label}
              </Button>
            </Tooltip>
          </div>
        )}
      </div>
      <Tooltip label="Dismiss">
        <IconButton label="Dismiss this error" size="xs" onClick={dismiss}>
          <X size={14} />
        </IconButton>
      </Tooltip>
    </div>
  );
}
