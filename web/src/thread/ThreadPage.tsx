// The page of one thread: header and handoff links, the transcript, and the bottom area.

import type { Session } from "../api/types";
import { useStore } from "../store/react";
import type { ThreadState } from "../store/state";
import { PageHeader } from "../desktop";
import { FilesPanel } from "../files";
import { ErrorBoundary } from "../ui";
import { ThreadBottom } from "./ThreadBottom";
import { HandoffLinks } from "./header/HandoffLinks";
import { ThreadHeader } from "./header/ThreadHeader";
import { useThreadController } from "./ops";
import { ThreadFileLinks } from "./links/ThreadFileLinks";
import { TranscriptView } from "./transcript/TranscriptView";

/** Whether the thread's agent is working now. */
export function isRunning(session: Session, thread: ThreadState | null): boolean {
  if (thread) return thread.fold.activeTurnId !== null;
  return Boolean(session.live?.activeTurnId);
}

export function ThreadPage({ sessionId }: { sessionId: string }) {
  const session = useStore((s) => s.sessions[sessionId]);
  const thread = useStore((s) => s.threads[sessionId]) ?? null;
  const filesOpen = useStore((s) => s.prefs.filesOpen);
  if (session === undefined) return <ThreadGone />;
  const running = isRunning(session, thread);
  const files = filesOpen && session.mode !== "chat" && session.mode !== "image" && Boolean(session.cwd);
  return (
    <div className="flex h-full min-h-0 flex-col bg-bg">
      <ThreadHeader session={session} thread={thread} running={running} />
      <HandoffLinks sessionId={sessionId} />
      <div className="flex min-h-0 flex-1">
        <div className="@container flex min-w-0 flex-1 flex-col">
          {thread ? (
            <ThreadFileLinks sessionId={sessionId}>
              <TranscriptView sessionId={sessionId} thread={thread} />
            </ThreadFileLinks>
          ) : (
            <div className="flex-1" />
          )}
          <ErrorBoundary area="The bottom of this thread">
            <ThreadBottom session={session} thread={thread} running={running} />
          </ErrorBoundary>
        </div>
        {files && session.cwd && (
          <ErrorBoundary area="The files panel" className="w-80 self-start">
            <FilesPanel sessionId={sessionId} root={session.cwd} />
          </ErrorBoundary>
        )}
      </div>
    </div>
  );
}

export function ThreadGone() {
  const controller = useThreadController();
  return (
    <div className="flex h-full flex-col bg-bg">
      <PageHeader />
      <div className="flex flex-1 flex-col items-center justify-center gap-2 text-center">
        <h2 className="text-base font-semibold text-fg">This thread is not here anymore</h2>
        <p className="text-sm text-muted">It may have been archived or removed with its project.</p>
        <button type="button" className="text-sm font-medium text-accent-text hover:underline" onClick={() => controller.newThread(null)}>
          Start a new thread
        </button>
      </div>
    </div>
  );
}
