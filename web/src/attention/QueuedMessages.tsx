import { Clock, X } from "lucide-react";
import type { Controller } from "../controller";
import type { Echo } from "../fold/types";
import { useController } from "../store/react";
import { IconButton, Tooltip } from "../ui";

export function QueuedMessages({ sessionId, echoes }: { sessionId: string; echoes: readonly Echo[] }) {
  const controller = useController<Controller>();
  const queued = echoes.filter((e) => e.disposition === "queued");
  if (queued.length === 0) return null;
  return (
    <ul aria-label="Queued messages" className="flex flex-col gap-1">
      {queued.map((echo) => (
        <li key={echo.localId} className="flex items-center gap-2 rounded-lg bg-sunken px-2.5 py-1 text-xs">
          <Clock size={13} aria-hidden className="shrink-0 text-subtle" />
          <span className="shrink-0 font-medium text-muted">Queued</span>
          <span className="min-w-0 flex-1 truncate text-fg">{echo.text}</span>
          <Tooltip label="Remove from the queue">
            <IconButton label="Remove from the queue" size="xs" onClick={() => void controller.unqueue(sessionId, echo)}>
              <X size={13} aria-hidden />
            </IconButton>
          </Tooltip>
        </li>
      ))}
    </ul>
  );
}
