// The controls of the agents a thread hands work to: messages and lifecycle actions for a
// subagent, and cancel, skip and retry for a workflow run and its agents. The cards change only
// through the server's later item events.

import { errorKind, errorMessage } from "../api/errors";
import { busyKeys, isBusy, type BusyKey } from "../store/state";
import { ProvidersController } from "./providers";

export interface WorkflowChildRef {
  childId: string;
  attempt: number;
}

export abstract class AgentRunsController extends ProvidersController {
  /** Runs the request under its busy key; false when the key is already set or the request failed. */
  private async underKey(key: BusyKey, request: () => Promise<unknown>, failed: (error: unknown) => void): Promise<boolean> {
    if (isBusy(this.state, key)) return false;
    this.setBusy(key, true);
    try {
      await request();
      return true;
    } catch (error) {
      failed(error);
      return false;
    } finally {
      this.setBusy(key, false);
    }
  }

  subagentAction(sessionId: string, action: string, subagentId: string, message?: string): Promise<boolean> {
    return this.underKey(
      busyKeys.subagent(sessionId, subagentId),
      () => this.client.subagent(sessionId, action, subagentId, message !== undefined ? { body: message } : {}),
      (error) => this.toast("error", "The subagent did not take that", errorMessage(error)),
    );
  }

  workflowAction(sessionId: string, action: string, runId: string, child?: WorkflowChildRef): Promise<boolean> {
    return this.underKey(
      busyKeys.workflow(sessionId, runId, child?.childId ?? null),
      () => this.client.workflow(sessionId, action, runId, child ? { childId: child.childId, attempt: child.attempt } : {}),
      (error) => {
        if (errorKind(error) === "stale_attempt") this.toast("info", "That agent already moved on", "Try again once the card updates.");
        else this.toast("error", "The workflow did not take that", errorMessage(error));
      },
    );
  }
}
