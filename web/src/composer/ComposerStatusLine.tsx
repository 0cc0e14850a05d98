import { Folder, GitBranch, ShieldAlert } from "lucide-react";
import { providerOfSession } from "../catalog/catalog";
import { baseName } from "../format/format";
import { useStore } from "../store/react";
import { Tooltip, modKeyLabel } from "../ui";

export interface ComposerStatusLineProps {
  chat: boolean;
  image: boolean;
  cwd: string | null;
  branch: string | null;
  running: boolean;
  /** The thread whose permission mode the line reports, when there is one. */
  sessionId?: string | null;
}

/** The row under the composer: project, branch, whether approvals are skipped, and the key hint. */
export function ComposerStatusLine({ chat, image, cwd, branch, running, sessionId = null }: ComposerStatusLineProps) {
  const warning = useStore((s) => {
    if (chat || image) return null;
    if (s.bypassAll) return "Approvals answered for you";
    const mode = sessionId ? (s.threads[sessionId]?.fold.meta.approvalMode ?? s.prefs.defaultMode) : s.prefs.defaultMode;
    return mode === "allowAll" && (sessionId === null ? s.prefs.provider : providerOfSession(sessionId)) === "muse" ? "Full access" : null;
  });
  const hint = running
    ? `Enter queues, ${modKeyLabel}+Enter adds to this turn, Esc stops`
    : image || chat
      ? "Enter to send, Shift+Enter for a new line"
      : "Enter to send, Shift+Enter for a new line, / for commands, ! for shell";
  return (
    <div className="@container flex min-h-6 items-center gap-3 px-2 text-xs text-subtle">
      {chat ? (
        <span>No project attached</span>
      ) : (
        cwd && (
          <Tooltip label={cwd}>
            <span tabIndex={0} className="inline-flex min-w-0 items-center gap-1">
              <Folder size={12} aria-hidden />
              <span className="truncate">{baseName(cwd)}</span>
            </span>
          </Tooltip>
        )
      )}
      {branch && (
        <span className="inline-flex min-w-0 items-center gap-1 font-mono">
          <GitBranch size={12} aria-hidden />
          <span className="truncate">{branch}</span>
        </span>
      )}
      {warning && (
        <span className="inline-flex items-center gap-1 font-medium text-warn-text">
          <ShieldAlert size={12} aria-hidden />
          {warning}
        </span>
      )}
      <span className="ml-auto hidden truncate @min-[560px]:inline">{hint}</span>
    </div>
  );
}
