// The controller's operations on transcript items: moving a running task to the background or
// stopping it, and reading pages of a tool's stored output.

import type { OutputPage } from "../api/client";
import { errorMessage } from "../api/errors";
import { busyKeys, isBusy } from "../store/state";
import { NotificationsController } from "./notifications";

export type TaskAction = "background" | "stop" | "stopAll";

const taskFailures: Record<TaskAction, string> = {
  background: "Could not move that to the background",
  stop: "Could not stop that task",
  stopAll: "Could not stop the background tasks",
};

export abstract class ThreadItemsController extends NotificationsController {
  /** Asks the server to act on a running task (or on all of them); its item events show the result. */
  async taskAction(sessionId: string, action: TaskAction, taskId: string | null = null): Promise<boolean> {
    const key = busyKeys.task(sessionId, taskId);
    if (isBusy(this.state, key)) return false;
    this.setBusy(key, true);
    try {
      await this.client.task(sessionId, action, (taskId ?? undefined) as string);
      return true;
    } catch (error) {
      this.toast("error", taskFailures[action], errorMessage(error));
      return false;
    } finally {
      this.setBusy(key, false);
    }
  }

  /** One page of an item's stored output; the viewer reports failures itself. */
  readOutput(sessionId: string, itemId: string, outputId: string, offset = 0): Promise<OutputPage> {
    return this.client.readOutput(sessionId, itemId, outputId, offset);
  }
}
