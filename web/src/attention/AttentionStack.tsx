import { useMemo } from "react";
import { providerOfSession } from "../catalog/catalog";
import type { Controller } from "../controller";
import { useController, useStore } from "../store/react";
import { ApprovalCard } from "./ApprovalCard";
import { BackgroundTasks } from "./BackgroundTasks";
import { BypassNotice } from "./BypassNotice";
import { backgroundTasks, planCardVisible, planItems } from "./cards";
import { GoalCard } from "./GoalCard";
import { PlanCard } from "./PlanCard";
import { QuestionCard } from "./QuestionCard";
import { QueuedMessages } from "./QueuedMessages";
import { TakeOverCard } from "./TakeOverCard";

/**
 * The cards between a thread's transcript and its composer, in their order: take-over, approvals,
 * questions, the automatic-approval notice, background tasks, goal, plan and queued messages.
 */
export function AttentionStack({ sessionId }: { sessionId: string }) {
  const controller = useController<Controller>();
  const thread = useStore((s) => s.threads[sessionId]);
  const mode = useStore((s) => s.sessions[sessionId]?.mode);
  const fold = thread?.fold;
  const approvals = useMemo(() => Object.values(fold?.approvals ?? {}), [fold?.approvals]);
  const questions = useMemo(() => Object.values(fold?.userInputs ?? {}), [fold?.userInputs]);
  const plan = useMemo(() => planItems(fold?.meta.todoList), [fold?.meta.todoList]);
  const tasks = useMemo(() => (fold === undefined ? [] : backgroundTasks(fold)), [fold?.order, fold?.items]);
  if (thread === undefined || fold === undefined) return null;

  const running = fold.activeTurnId !== null;
  const museProject = providerOfSession(sessionId) === "muse" && mode !== "chat";
  return (
    <div className="flex flex-col gap-2">
      {thread.readOnly && (
        <TakeOverCard sessionId={sessionId} busy={thread.load === "loading"} onTakeOver={() => void controller.loadThread(sessionId)} />
      )}
      {approvals.map((request, i) => (
        <ApprovalCard key={request.approvalId} request={{ ...request, sessionId: request.sessionId ?? sessionId }} primary={i === 0} />
      ))}
      {questions.map((request, i) => (
        <QuestionCard
          key={request.userInputId}
          request={{ ...request, sessionId: typeof request.sessionId === "string" ? request.sessionId : sessionId }}
          keyboard={i === 0 && approvals.length === 0}
        />
      ))}
      <BypassNotice sessionId={sessionId} />
      {museProject && !thread.readOnly && <BackgroundTasks sessionId={sessionId} taskIds={tasks} />}
      {museProject && <GoalCard sessionId={sessionId} running={running} readOnly={thread.readOnly} />}
      {planCardVisible(plan, running) && <PlanCard sessionId={sessionId} items={plan} />}
      <QueuedMessages sessionId={sessionId} echoes={fold.echoes} />
    </div>
  );
}
