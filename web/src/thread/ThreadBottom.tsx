// The bottom of the thread page: the cards that wait for the user, then the composer.

import type { Session } from "../api/types";
import { AttentionStack } from "../attention";
import { Composer, ComposerStatusLine } from "../composer";
import type { ThreadState } from "../store/state";

export interface ThreadBottomProps {
  session: Session;
  thread: ThreadState | null;
  running: boolean;
}

export function ThreadBottom({ session, thread, running }: ThreadBottomProps) {
  const { sessionId, mode, cwd } = session;
  const chat = mode === "chat";
  const image = mode === "image";
  const readOnly = thread?.readOnly ?? false;
  const branch = !chat && !image ? (thread?.fold.meta.branch ?? null) : null;
  return (
    <div className="mx-auto flex w-full max-w-[776px] flex-col gap-2 px-4 pb-3 @min-[520px]:px-6">
      {/* Take-over, approvals, questions, background tasks, goal, plan and queued messages. */}
      <AttentionStack sessionId={sessionId} />
      {/* Telemetry pills go here. */}
      <Composer sessionId={sessionId} cwd={cwd} chat={chat} image={image} running={running} readOnly={readOnly} variant="thread" autoFocus />
      <ComposerStatusLine chat={chat || image} image={image} cwd={cwd} branch={branch} running={running} sessionId={sessionId} />
    </div>
  );
}
