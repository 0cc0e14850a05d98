// The bottom of the thread page: the cards that wait for the user, then the composer. Each area
// mounts its own card in its slot below, under the condition bottomSlots computes.

import { useMemo } from "react";
import type { Session } from "../api/types";
import { Composer, ComposerStatusLine } from "../composer";
import type { ThreadState } from "../store/state";
import { AttentionStack } from "../attention";
import { bottomSlots } from "./bottomSlots";

export interface ThreadBottomProps {
  session: Session;
  thread: ThreadState | null;
  running: boolean;
}

export function ThreadBottom({ session, thread, running }: ThreadBottomProps) {
  const slots = useMemo(() => bottomSlots(session, thread), [session, thread]);
  return (
    <div
      className="mx-auto flex w-full max-w-[776px] flex-col gap-2 px-4 pb-4 empty:hidden @min-[520px]:px-6"
      data-running={running || undefined}
      data-read-only={slots.readOnly || undefined}
    >
      {thread !== null && <AttentionStack sessionId={session.sessionId} thread={thread} running={running} slots={slots} />}
      <Composer
        sessionId={session.sessionId}
        cwd={session.cwd ?? null}
        chat={session.mode === "chat"}
        image={slots.image}
        running={running}
        readOnly={slots.readOnly}
        variant="thread"
        autoFocus
      />
      <ComposerStatusLine
        chat={slots.chat}
        image={slots.image}
        cwd={session.cwd ?? null}
        branch={slots.branch}
        running={running}
        sessionId={session.sessionId}
      />
    </div>
  );
}
