import { useMemo } from "react";
import type { Controller } from "../controller";
import type { ThreadState } from "../store/state";
import { useController } from "../store/react";
import type { BottomSlots } from "../thread/bottomSlots";
import { ApprovalCard } from "./ApprovalCard";
import { BackgroundTasks } from "./BackgroundTasks";
import { BypassNotice } from "./BypassNotice";
import { backgroundTasks, planCardVisible, planItems } from "./cards";
import { GoalCard } from "./GoalCard";
import { PlanCard } from "./PlanCard";
import { QuestionCard } from "./QuestionCard";
import { QueuedMessages } from "./QueuedMessages";
import { TakeOverCard } from "./TakeOverCard";
import { TelemetryPills } from "./TelemetryPills";

export interface AttentionStackProps {
  sessionId: string;
  thread: ThreadState;
  running: boolean;
  slots: BottomSlots;
}

/**
 * The cards between a thread's transcript and its composer, in their order: take-over, approvals,
 * questions, the automatic-approval notice, background tasks, goal, plan, queued messages and the
 * telemetry pills.
 */
export function AttentionStack({ sessionId, thread, running, slots }: AttentionStackProps) {
  const controller = useController<Controller>();
  const fold = thread.fold;
  const plan = useMemo(() => planItems(fold.meta.todoList), [fold.meta.todoList]);
  const tasks = useMemo(() => backgroundTasks(fold), [fold]);
  return (
    <>
      {slots.takeOver && (
        <TakeOverCard sessionId={sessionId} busy={thread.load === "loading"} onTakeOver={() => void controller.loadThread(sessionId)} />
      )}
      {slots.approvals.map((request, i) => (
        <ApprovalCard key={request.approvalId} request={{ ...request, sessionId: request.sessionId ?? sessionId }} primary={i === 0} />
      ))}
      {slots.questions.map((request, i) => (
        <QuestionCard
          key={request.userInputId}
          request={{ ...request, sessionId: typeof request.sessionId === "string" ? request.sessionId : sessionId }}
          keyboard={i === 0 && slots.questionKeyboard}
        />
      ))}
      <BypassNotice sessionId={sessionId} />
      {slots.backgroundTasks && <BackgroundTasks sessionId={sessionId} taskIds={tasks} />}
      {slots.goal && <GoalCard sessionId={sessionId} running={running} readOnly={slots.readOnly} />}
      {planCardVisible(plan, running) && <PlanCard sessionId={sessionId} items={plan} />}
      <QueuedMessages sessionId={sessionId} echoes={slots.queued} />
      <TelemetryPills sessionId={sessionId} />
    </>
  );
}
