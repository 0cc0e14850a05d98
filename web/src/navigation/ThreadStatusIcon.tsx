import { CircleAlert, MessageCircleQuestionMark, ShieldAlert } from "lucide-react";
import { Spinner } from "../ui/Spinner";
import { classNames } from "../ui/classNames";
import type { SessionStatus } from "./status";

/** The small mark of a thread's status; decorative, the status label is read out beside it. */
export function ThreadStatusIcon({ status, className }: { status: SessionStatus; className?: string }) {
  switch (status) {
    case "running":
      return (
        <span aria-hidden className={classNames("inline-flex text-accent-text", className)}>
          <Spinner size={12} />
        </span>
      );
    case "approval":
      return <ShieldAlert aria-hidden size={14} strokeWidth={2} className={classNames("attention-pulse text-warn", className)} />;
    case "input":
      return (
        <MessageCircleQuestionMark aria-hidden size={14} strokeWidth={2} className={classNames("attention-pulse text-warn", className)} />
      );
    case "failed":
      return <CircleAlert aria-hidden size={14} strokeWidth={2} className={classNames("text-danger", className)} />;
    case "unread":
      return <span aria-hidden className={classNames("inline-block size-[7px] rounded-full bg-accent", className)} />;
    case "idle":
      return null;
  }
}
