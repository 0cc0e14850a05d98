// The controller's thread controls: approval decisions (optimistic, restored on failure),
// automatic approval per thread or for every thread, and the answers to an agent's questions.

import { errorKind, errorMessage } from "../api/errors";
import { providerOfSession } from "../catalog/catalog";
import type { ApprovalRequest } from "../fold/types";
import type { UserInputRequest } from "../fold/types";
import { allowOnceChoice, approvalChoices } from "../attention/approvals";
import type { QuestionAnswer } from "../attention/questions";
import { busyKeys, isBusy } from "../store/state";
import { SendingController } from "./sending";

export abstract class ThreadControlsController extends SendingController {
  // =============================================================================================
  // Approvals answered automatically

  async decide(request: ApprovalRequest, choiceId: string, feedback: string | null = null, resolvedBy = "user"): Promise<void> {
    const key = busyKeys.approval(request.approvalId);
    if (isBusy(this.state, key)) return;
    // A choice the request does not offer is never taken, and never recorded as an approval.
    const choice = approvalChoices(request).find((c) => c.choiceId === choiceId);
    if (choice === undefined) return;
    this.setBusy(key, true);
    const sessionId = request.sessionId ?? "";
    const decision = choice.decision;
    this.patchFold(sessionId, (fold) => {
      const { [request.approvalId]: _taken, ...approvals } = fold.approvals;
      return { ...fold, approvals, resolved: { ...fold.resolved, [request.approvalId]: { decision, resolvedBy } } };
    });
    try {
      await this.client.decideApproval({
        sessionId,
        approvalId: request.approvalId,
        ...(request.currentRequirementId !== undefined ? { requirementId: request.currentRequirementId } : {}),
        choiceId,
        // the server takes null for "no feedback"
        feedback: feedback as unknown as string,
      });
    } catch (error) {
      const kind = errorKind(error);
      if (kind === "approvalAlreadyResolved" || kind === "approvalNotFound") return;
      this.restoreApproval(request);
      if (kind === "approvalRequirementStale") {
        this.toast("info", "The request changed", "Review the updated request and decide again.");
      } else {
        this.toast("error", "Decision not sent", errorMessage(error));
      }
    } finally {
      this.setBusy(key, false);
    }
  }

  restoreApproval(request: ApprovalRequest): void {
    this.patchFold(request.sessionId ?? "", (fold) => {
      const { [request.approvalId]: _gone, ...resolved } = fold.resolved;
      return { ...fold, resolved, approvals: { ...fold.approvals, [request.approvalId]: request } };
    });
  }

  /** The first allowing choice that adds no rule, or null. */
  allowOnce(request: ApprovalRequest): string | null {
    return allowOnceChoice(approvalChoices(request))?.choiceId ?? null;
  }

  bypassArmed(sessionId: string): boolean {
    if (this.isGeneralChat(sessionId) || providerOfSession(sessionId) !== "muse") return false;
    return this.state.bypassAll || this.state.bypassThreads.includes(sessionId);
  }

  setBypassAll(on: boolean): void {
    this.update((s) => (s.bypassAll === on ? s : { ...s, bypassAll: on }));
    if (!on) return;
    this.autoAllow(Object.keys(this.state.threads));
    this.loadPendingForBypass();
  }

  setThreadBypass(sessionId: string, on: boolean): void {
    this.update((s) => {
      const has = s.bypassThreads.includes(sessionId);
      if (has === on) return s;
      return { ...s, bypassThreads: on ? [...s.bypassThreads, sessionId] : s.bypassThreads.filter((id) => id !== sessionId) };
    });
    if (on) this.autoAllow([sessionId]);
  }

  clearThreadBypass(): void {
    this.update((s) => (s.bypassThreads.length === 0 ? s : { ...s, bypassThreads: [] }));
  }

  override loadForBypass(sessionId: string): void {
    const thread = this.state.threads[sessionId];
    // a thread marked for reload (after the stream was lost) holds no news: load it afresh
    if (thread === undefined || thread.load === "idle") void this.loadThread(sessionId);
    else if (thread.load === "ready") this.autoAllow([sessionId]);
  }

  /** Answers the pending approvals of armed threads with their allow-once choice. */
  override autoAllow(sessionIds: readonly string[]): void {
    for (const sessionId of new Set(sessionIds)) {
      const thread = this.state.threads[sessionId];
      if (thread === undefined || thread.readOnly || !this.bypassArmed(sessionId)) continue;
      for (const request of Object.values(thread.fold.approvals)) {
        const choiceId = this.allowOnce(request);
        if (choiceId === null || isBusy(this.state, busyKeys.approval(request.approvalId))) continue;
        void this.decide({ ...request, sessionId: request.sessionId ?? sessionId }, choiceId, null, "bypass");
      }
    }
  }

  // =============================================================================================
  // Questions

  answer(request: UserInputRequest, answers: QuestionAnswer[]): Promise<void> {
    const sessionId = inputSession(request);
    return this.settleInput(
      request,
      () => this.client.answerUserInput(sessionId, request.userInputId, answers),
      "Answer not sent",
    );
  }

  skipQuestion(request: UserInputRequest): Promise<void> {
    const sessionId = inputSession(request);
    return this.settleInput(
      request,
      () => this.client.cancelUserInput(sessionId, request.userInputId),
      "Could not skip the question",
    );
  }

  clarify(request: UserInputRequest, content: string): Promise<void> {
    const sessionId = inputSession(request);
    return this.settleInput(
      request,
      () => this.client.clarifyUserInput(sessionId, request.userInputId, content),
      "Reply not sent",
    );
  }

  /** Sends once per request at a time; the card stays until the server reports it settled. */
  async settleInput(request: UserInputRequest, operation: () => Promise<unknown>, failureTitle: string): Promise<void> {
    const key = busyKeys.input(request.userInputId);
    if (isBusy(this.state, key)) return;
    this.setBusy(key, true);
    try {
      await operation();
    } catch (error) {
      const kind = errorKind(error);
      if (kind === "userInputAlreadySettled" || kind === "userInputNotFound") this.dropInput(request);
      else this.toast("error", failureTitle, errorMessage(error));
    } finally {
      this.setBusy(key, false);
    }
  }

  dropInput(request: UserInputRequest): void {
    this.patchFold(inputSession(request), (fold) => {
      if (!(request.userInputId in fold.userInputs)) return fold;
      const { [request.userInputId]: _gone, ...userInputs } = fold.userInputs;
      return { ...fold, userInputs };
    });
  }
}

function inputSession(request: UserInputRequest): string {
  return typeof request.sessionId === "string" ? request.sessionId : "";
}
