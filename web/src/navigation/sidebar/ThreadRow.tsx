import { Check, GitBranch, Image as ImageIcon, Target, Undo2 } from "lucide-react";
import { memo, useState } from "react";
import type { Controller } from "../../controller/Controller";
import { baseName, formatElapsed, formatRelativeTime } from "../../format/format";
import { useController, useNow, useStore } from "../../store/react";
import type { AppState } from "../../store/state";
import { IconButton } from "../../ui/Button";
import { Tooltip } from "../../ui/Tooltip";
import { classNames } from "../../ui/classNames";
import { goalStatusDisplay } from "../../attention/goal";
import { isBusyStatus, statusLabels, type SidebarEntry } from "../status";
import { ThreadStatusIcon } from "../ThreadStatusIcon";
import { RenameInput } from "./RenameInput";
import { ThreadMenu } from "./ThreadMenu";

export interface ThreadRowProps {
  entry: SidebarEntry;
  active: boolean;
  now: number;
  showProject?: boolean;
  settled?: boolean;
}

function ThreadRowView({ entry, active, now, showProject = false, settled = false }: ThreadRowProps) {
  const controller = useController<Controller>();
  const { session, status } = entry;
  const [editing, setEditing] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const busy = isBusyStatus(status);
  const title = session.title || "Untitled thread";
  const strong = active || status === "unread" || busy;
  return (
    <li className="group/row relative">
      <div
        className={classNames(
          "relative flex min-h-8 items-center gap-1 rounded-lg pr-1.5 pl-[30px] focus-within:outline-none has-[button:focus-visible]:ring-2 has-[button:focus-visible]:ring-accent",
          active ? "bg-active" : "hover:bg-hover",
          menuOpen && !active && "bg-hover",
        )}
      >
        {!settled && (
          <span className="pointer-events-none absolute top-1/2 left-2.5 flex size-4 -translate-y-1/2 items-center justify-center">
            <ThreadStatusIcon status={status} />
          </span>
        )}
        {editing ? (
          <RenameInput
            title={session.title ?? ""}
            onDone={(text) => {
              setEditing(false);
              if (text !== null) void controller.rename(session.sessionId, text);
            }}
          />
        ) : (
          <button
            type="button"
            title={title}
            aria-current={active ? "page" : undefined}
            className="flex min-w-0 flex-1 flex-col items-start py-1.5 text-left outline-none after:absolute after:inset-0 after:content-['']"
            onClick={() => controller.openThread(session.sessionId)}
            onDoubleClick={() => setEditing(true)}
          >
            <span
              className={classNames(
                "w-full truncate text-sm",
                settled ? "text-subtle" : strong ? "text-fg" : "text-muted",
                !settled && status === "unread" && "font-medium",
              )}
            >
              {title}
              <span className="sr-only">, {statusLabels[status]}</span>
            </span>
            {!settled && <RowSubline entry={entry} showProject={showProject} />}
          </button>
        )}
        {!editing && (
          <div className="relative z-[1] flex shrink-0 items-center">
            <span
              className={classNames(
                "text-2xs tabular-nums",
                menuOpen ? "hidden" : "group-hover/row:hidden group-focus-within/row:hidden",
              )}
            >
              <RowTrailer entry={entry} now={now} settled={settled} />
            </span>
            <span
              className={classNames(
                "items-center gap-0.5",
                menuOpen ? "flex" : "hidden group-hover/row:flex group-focus-within/row:flex",
              )}
            >
              {settled ? (
                <Tooltip label="Un-settle">
                  <IconButton label="Un-settle thread" size="xs" onClick={() => void controller.setSettled(session.sessionId, false)}>
                    <Undo2 size={14} />
                  </IconButton>
                </Tooltip>
              ) : (
                !busy && (
                  <Tooltip label="Settle">
                    <IconButton label="Settle thread" size="xs" onClick={() => void controller.setSettled(session.sessionId, true)}>
                      <Check size={14} />
                    </IconButton>
                  </Tooltip>
                )
              )}
              <ThreadMenu session={session} onRename={() => setEditing(true)} onOpenChange={setMenuOpen} />
            </span>
          </div>
        )}
      </div>
    </li>
  );
}

/** Redraws only when its own inputs change; the running time and the goal update by themselves. */
export const ThreadRow = memo(
  ThreadRowView,
  (a, b) =>
    a.entry.session === b.entry.session &&
    a.entry.status === b.entry.status &&
    a.active === b.active &&
    a.now === b.now &&
    a.showProject === b.showProject &&
    a.settled === b.settled,
);

interface RowGoal {
  status?: string;
  objective?: string;
  percentComplete?: number;
}

function useRowFacts(sessionId: string) {
  return useStore(
    (s: AppState) => {
      const thread = s.threads[sessionId];
      const fold = thread?.load === "ready" ? thread.fold : null;
      const turn = fold?.activeTurnId ? fold.turns[fold.activeTurnId] : undefined;
      return {
        startedAt: turn?.startedAt ?? null,
        branch: fold?.meta.branch ?? null,
        goal: fold?.meta.goalSeen ? (fold.meta.goal as RowGoal | null) : undefined,
      };
    },
    (a, b) => a.startedAt === b.startedAt && a.branch === b.branch && a.goal === b.goal,
  );
}

export function RowSubline({ entry, showProject }: { entry: SidebarEntry; showProject: boolean }) {
  const { session } = entry;
  const facts = useRowFacts(session.sessionId);
  const goal: RowGoal | null = facts.goal !== undefined ? facts.goal : ((session.live?.goal as RowGoal | null | undefined) ?? null);
  const tone = goal ? goalStatusDisplay(typeof goal.status === "string" ? goal.status : "").tone : null;
  const showGoal = tone === "active" || tone === "paused" || tone === "attention";
  const folder = showProject && session.cwd ? baseName(session.cwd) : null;
  const image = session.mode === "image";
  if (!folder && !image && !showGoal && !facts.branch) return null;
  const percent = Math.round(Math.min(100, Math.max(0, Number(goal?.percentComplete) || 0)));
  return (
    <span className="flex w-full min-w-0 items-center gap-2 text-2xs text-subtle">
      {folder && <span className="truncate">{folder}</span>}
      {image && (
        <span className="flex shrink-0 items-center gap-1">
          <ImageIcon aria-hidden size={11} />
          Image
        </span>
      )}
      {showGoal && (
        <span
          title={`Goal: ${goal?.objective ?? ""}`}
          className={classNames(
            "flex shrink-0 items-center gap-0.5 tabular-nums",
            tone === "active" ? "text-accent-text" : tone === "attention" ? "text-warn-text" : "text-subtle",
          )}
        >
          <Target aria-hidden size={11} />
          <span className="sr-only">Goal </span>
          {percent}%
        </span>
      )}
      {facts.branch && (
        <span className="flex min-w-0 items-center gap-1 font-mono">
          <GitBranch aria-hidden size={11} className="shrink-0" />
          <span className="truncate">{facts.branch}</span>
        </span>
      )}
    </span>
  );
}

export function RowTrailer({ entry, now, settled }: { entry: SidebarEntry; now: number; settled: boolean }) {
  const { session, status } = entry;
  if (settled) return <span className="text-subtle">{formatRelativeTime(session.settledAt || session.activityAt, now)}</span>;
  switch (status) {
    case "running":
      return <RunningLabel sessionId={session.sessionId} turnStartedAt={session.live?.turnStartedAt} />;
    case "approval":
      return <span className="font-medium text-warn-text">Approval</span>;
    case "input":
      return <span className="font-medium text-status-input">Input</span>;
    case "failed":
      return <span className="font-medium text-danger-text">Failed</span>;
    case "unread":
      return (
        <span className="flex items-center gap-0.5 font-medium text-ok-text">
          <Check aria-hidden size={11} strokeWidth={2.5} />
          Done
        </span>
      );
    case "idle":
      return <span className="text-subtle">{formatRelativeTime(session.activityAt, now)}</span>;
  }
}

function startOf(turnStartedAt: number | string | null | undefined): number | null {
  if (typeof turnStartedAt === "number") return Number.isFinite(turnStartedAt) ? turnStartedAt : null;
  if (typeof turnStartedAt !== "string" || turnStartedAt === "") return null;
  const ms = Date.parse(turnStartedAt);
  return Number.isNaN(ms) ? null : ms;
}

export function RunningLabel({ sessionId, turnStartedAt }: { sessionId: string; turnStartedAt: number | string | null | undefined }) {
  const facts = useRowFacts(sessionId);
  const start = facts.startedAt ?? startOf(turnStartedAt);
  const now = useNow(1000, start !== null);
  return (
    <span className="text-accent-text">
      Working{start !== null && <span className="ml-1">{formatElapsed(Math.max(0, now - start))}</span>}
    </span>
  );
}
