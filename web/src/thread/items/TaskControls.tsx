import { Square } from "lucide-react";
import { agentName, providerOfSession } from "../../catalog/catalog";
import type { ThreadItem } from "../../fold/types";
import { useController, useStore } from "../../store/react";
import { busyKeys } from "../../store/state";
import { Button, Tooltip } from "../../ui";
import type { ItemActions } from "./itemActions";

/** Move a running task to the background, or stop one that runs there. */
export function TaskControls({ item, sessionId }: { item: ThreadItem; sessionId: string }) {
  const controller = useController<ItemActions>();
  const readOnly = useStore((s) => s.threads[sessionId]?.readOnly ?? true);
  const busy = useStore((s) => busyKeys.task(sessionId, item.itemId) in s.busy);
  if (readOnly || item.status !== "inProgress") return null;
  if (item.background === true) {
    return (
      <Button size="sm" variant="ghost" loading={busy} onClick={() => void controller.taskAction(sessionId, "stop", item.itemId)}>
        {!busy && <Square size={12} aria-hidden />}
        Stop
      </Button>
    );
  }
  return (
    <Tooltip label={`Let this keep running while ${agentName(providerOfSession(sessionId))} moves on`}>
      <Button size="sm" variant="ghost" loading={busy} onClick={() => void controller.taskAction(sessionId, "background", item.itemId)}>
        Background
      </Button>
    </Tooltip>
  );
}
