import { Eye } from "lucide-react";
import type { Controller } from "../controller";
import { useController, useStore } from "../store/react";
import { IconButton, Tooltip } from "../ui";
import { backgroundTasks, planCardVisible, planItems, showHiddenLabel } from "./cards";
import { summarizeGoal } from "./goal";

/** The thread header's button that brings back the thread's hidden cards that would show now. */
export function ShowHiddenCardsButton({ sessionId }: { sessionId: string }) {
  const controller = useController<Controller>();
  const label = useStore((s) => {
    const hidden = s.prefs.hiddenCards;
    const fold = s.threads[sessionId]?.fold;
    if (fold === undefined || !hidden.some((k) => k.endsWith(`:${sessionId}`))) return null;
    return showHiddenLabel(sessionId, {
      hidden,
      planVisible: planCardVisible(planItems(fold.meta.todoList), fold.activeTurnId !== null),
      hasGoal: summarizeGoal(fold) !== null,
      taskCount: backgroundTasks(fold).length,
    });
  });
  if (label === null) return null;
  return (
    <Tooltip label={label}>
      <IconButton label={label} onClick={() => controller.showThreadCards(sessionId)}>
        <Eye size={15} aria-hidden />
      </IconButton>
    </Tooltip>
  );
}
