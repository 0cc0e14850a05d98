import type { Controller } from "../controller";
import { useController, useStore } from "../store/react";
import { busyKeys } from "../store/state";
import { Button, Spinner } from "../ui";
import { cardKeys, tasksRunningText } from "./cards";
import { HideCardButton } from "./HideCardButton";

/** The strip of tool calls running in the background, with a way to stop them all. */
export function BackgroundTasks({ sessionId, taskIds }: { sessionId: string; taskIds: readonly string[] }) {
  const controller = useController<Controller>();
  const key = cardKeys.tasks(sessionId);
  const hidden = useStore((s) => s.prefs.hiddenCards.includes(key));
  const stopping = useStore((s) => busyKeys.task(sessionId, null) in s.busy);
  if (taskIds.length === 0 || hidden) return null;
  return (
    <div role="status" className="flex items-center gap-2 rounded-lg bg-sunken px-2.5 py-1 text-xs text-muted">
      <Spinner size={12} />
      <span className="min-w-0 flex-1 truncate">{tasksRunningText(taskIds.length)}</span>
      <Button size="sm" variant="ghost" loading={stopping} onClick={() => void controller.taskAction(sessionId, "stopAll")}>
        Stop all
      </Button>
      <HideCardButton label="Hide background tasks" onHide={() => controller.setCardHidden(key, true)} />
    </div>
  );
}
