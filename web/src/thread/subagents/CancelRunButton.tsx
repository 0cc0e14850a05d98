import { Square } from "lucide-react";
import { useStore } from "../../store/react";
import { busyKeys } from "../../store/state";
import { Button } from "../../ui";
import { useThreadController } from "../ops";

export function CancelRunButton({ sessionId, runId }: { sessionId: string; runId: string }) {
  const controller = useThreadController();
  const readOnly = useStore((s) => s.threads[sessionId]?.readOnly ?? true);
  const busy = useStore((s) => busyKeys.workflow(sessionId, runId, null) in s.busy);
  if (readOnly) return null;
  return (
    <Button variant="ghost" size="sm" loading={busy} onClick={() => void controller.workflowAction(sessionId, "cancel", runId)}>
      <Square size={11} aria-hidden className="fill-current" />
      Cancel run
    </Button>
  );
}
