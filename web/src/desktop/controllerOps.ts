// The controller operations the desktop area's views call.

import type { ControllerLike } from "../store/react";

export interface ToastOps extends ControllerLike {
  dismissToast(id: number): void;
}

export interface UpdateOps extends ControllerLike {
  checkForUpdates(): void | Promise<unknown>;
  downloadUpdate(): void | Promise<unknown>;
  restartToUpdate(): void | Promise<unknown>;
  setAutoUpdate(on: boolean): void;
  setUpdatesPaused(paused: boolean): void;
}
