// The controller's goal and card operations: setting, pausing, resuming, clearing and continuing
// a thread's goal through the server, and folding, hiding and bringing back the status cards
// under the transcript.

import { errorKind, errorMessage } from "../api/errors";
import { MAX_HIDDEN_CARDS, withKey, withoutThreadKeys } from "../attention/cards";
import { createGoalPrompt } from "../attention/goal";
import { busyKeys, isBusy } from "../store/state";
import type { SendOptions } from "./messages";
import { SlashController } from "./slashCommands";

export type GoalAction = "pause" | "resume" | "clear";

const goalActionTitles: Readonly<Record<GoalAction, string>> = {
  pause: "Could not pause the goal",
  resume: "Could not resume the goal",
  clear: "Could not clear the goal",
};

const STALE_GOAL = /invalid_goal_state|missing_goal/;

export abstract class GoalsController extends SlashController {
  // =============================================================================================
  // Goals

  async setGoal(sessionId: string, objective: string, displayText: string, options: SendOptions = {}): Promise<boolean> {
    const thread = this.state.threads[sessionId];
    if (thread?.readOnly) {
      this.toast("info", "This thread is read-only here", thread.readOnlyReason ?? "Another Muse session has it open.");
      return false;
    }
    try {
      await this.client.goal(sessionId, "set", objective);
      return true;
    } catch (error) {
      if (errorKind(error) === "methodNotFound") {
        return this.sendToThread(sessionId, createGoalPrompt(objective), { ...options, displayText }, false);
      }
      this.toast("error", "Could not set the goal", errorMessage(error));
      return false;
    }
  }

  async goalAction(sessionId: string, action: GoalAction, objective?: string, options: { quiet?: boolean } = {}): Promise<boolean> {
    const key = busyKeys.goal(sessionId);
    if (isBusy(this.state, key)) return false;
    this.setBusy(key, true);
    try {
      await this.client.goal(sessionId, action, objective);
      return true;
    } catch (error) {
      if (!options.quiet) {
        const message = errorMessage(error);
        if (STALE_GOAL.test(message)) {
          this.toast("info", goalActionTitles[action], "The goal changed since this panel last updated. Try again once it catches up.");
        } else {
          this.toast("error", goalActionTitles[action], message);
        }
      }
      return false;
    } finally {
      this.setBusy(key, false);
    }
  }

  async continueGoal(sessionId: string, objective: string, status: string): Promise<boolean> {
    if (status === "paused" && (await this.goalAction(sessionId, "resume", undefined, { quiet: true }))) return true;
    return this.sendToThread(
      sessionId,
      `Keep working toward the goal: ${objective}`,
      { displayText: "Keep working on the goal" },
      false,
    );
  }

  // =============================================================================================
  // Cards

  setCardOpen(key: string, open: boolean): void {
    const list = this.state.prefs.collapsedCards;
    const next = withKey(list, key, !open);
    if (next !== list) this.setPrefs({ collapsedCards: [...next] });
  }

  setCardHidden(key: string, hidden: boolean): void {
    const list = this.state.prefs.hiddenCards;
    const next = withKey(list, key, hidden, MAX_HIDDEN_CARDS);
    if (next !== list) this.setPrefs({ hiddenCards: [...next] });
  }

  showThreadCards(sessionId: string): void {
    const list = this.state.prefs.hiddenCards;
    const next = withoutThreadKeys(list, sessionId);
    if (next !== list) this.setPrefs({ hiddenCards: [...next] });
  }
}
