import { AttachmentStrip } from "../../composer";
import type { Echo } from "../../fold/types";
import { Spinner } from "../../ui";

const states: Record<Echo["disposition"], string> = {
  sending: "Sending",
  started: "Sent",
  queued: "Queued",
  steered: "Adding to the current turn",
};

/** A message on its way, until the agent's own copy of it arrives. */
export function EchoView({ echo }: { echo: Echo }) {
  return (
    <div className="flex flex-col items-end gap-1.5 opacity-60" data-echo={echo.localId}>
      {echo.attachments && echo.attachments.length > 0 && <AttachmentStrip files={echo.attachments} />}
      {echo.text !== "" && (
        <div className="max-w-[85%] rounded-2xl bg-raised px-4 py-2.5 text-[15px] leading-relaxed whitespace-pre-wrap text-fg">
          {echo.text}
        </div>
      )}
      <span className="flex items-center gap-1.5 text-xs text-subtle">
        <Spinner size={10} />
        {states[echo.disposition]}
      </span>
    </div>
  );
}
