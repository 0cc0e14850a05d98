import type { TaskAction } from "../../controller";
import type { ControllerLike } from "../../store/react";
import type { LineRange } from "../links/fileLinks";

/** The controller operations the item cards call; opening files comes with the files panel. */
export interface ItemActions extends ControllerLike {
  taskAction(sessionId: string, action: TaskAction, taskId?: string | null): Promise<boolean>;
  askToRun(sessionId: string, command: string): Promise<boolean>;
  openFile(sessionId: string, path: string, line?: LineRange | null): unknown;
}
