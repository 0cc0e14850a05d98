// Which cards the bottom of the thread page shows, in order, for a session and its thread state.

import type { Session } from "../api/types";
import { providerOfSession } from "../catalog/catalog";
import type { ApprovalRequest, Echo, UserInputRequest } from "../fold/types";
import type { ThreadState } from "../store/state";

export interface BottomSlots {
  takeOver: boolean;
  approvals: ApprovalRequest[];
  questions: UserInputRequest[];
  /** Whether the first question takes the keyboard (only when no approval waits). */
  questionKeyboard: boolean;
  backgroundTasks: boolean;
  goal: boolean;
  queued: Echo[];
  chat: boolean;
  image: boolean;
  readOnly: boolean;
  branch: string | null;
}

export function bottomSlots(session: Session, thread: ThreadState | null): BottomSlots {
  const fold = thread?.fold ?? null;
  const muse = providerOfSession(session.sessionId) === "muse";
  const chat = session.mode === "chat";
  const image = session.mode === "image";
  const readOnly = thread?.readOnly ?? false;
  const approvals = fold ? Object.values(fold.approvals) : [];
  return {
    takeOver: readOnly,
    approvals,
    questions: fold ? Object.values(fold.userInputs) : [],
    questionKeyboard: approvals.length === 0,
    backgroundTasks: muse && !chat && thread?.load === "ready" && !readOnly,
    goal: muse && !chat,
    queued: fold ? fold.echoes.filter((e) => e.disposition === "queued") : [],
    chat: chat || image,
    image,
    readOnly,
    branch: !chat && !image ? (fold?.meta.branch ?? null) : null,
  };
}
