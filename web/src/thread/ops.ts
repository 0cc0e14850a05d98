// The controller operations the thread page calls. The files panel's operations are optional: until
// that panel is in the build, file links open nothing and images in agent text stay links.

import type { ShellRun, WireAttachment, AttachmentPreview } from "../api/types";
import type { Route } from "../store/routes";
import { useController, type ControllerLike } from "../store/react";
import type { PreferencePatch } from "../prefs/prefs";
import type { LineRange } from "./links/fileLinks";

export interface ResendOptions {
  attachments?: WireAttachment[];
  previews?: AttachmentPreview[];
}

export interface WorkflowChild {
  childId: string;
  attempt: number;
}

export interface ThreadController extends ControllerLike {
  loadThread(sessionId: string): Promise<void>;
  newThread(folder?: string | null): void;
  navigate(route: Route): void;
  setPrefs(patch: PreferencePatch): void;
  stop(sessionId: string): Promise<boolean>;
  compact(sessionId: string): Promise<boolean>;
  toggleFiles(open?: boolean): void;
  dismissTurnError(sessionId: string, turnId: string | null | undefined): void;
  retryTurn(sessionId: string, text: string, options?: ResendOptions): Promise<boolean>;
  compactAndRetry(sessionId: string, text: string, options?: ResendOptions): Promise<boolean>;
  freshThread(sessionId: string, text?: string, extras?: ResendOptions): Promise<boolean>;
  sendShellOutput(sessionId: string, run: ShellRun): Promise<boolean>;
  subagentAction(sessionId: string, action: string, subagentId: string, message?: string): Promise<boolean>;
  workflowAction(sessionId: string, action: string, runId: string, child?: WorkflowChild): Promise<boolean>;
  toast(tone: "info" | "success" | "error", title: string, detail?: string): void;

  rename(sessionId: string, title: string): Promise<boolean>;
  archive(sessionId: string): Promise<boolean>;
  openFolder(cwd: string | null, target: "files" | "editor"): Promise<boolean>;
  setCardOpen(key: string, open: boolean): void;
  openFile(sessionId: string, path: string, line?: LineRange | null): unknown;
  fileUrl?(cwd: string, path: string): string;
}

export function useThreadController(): ThreadController {
  return useController<ThreadController>();
}
