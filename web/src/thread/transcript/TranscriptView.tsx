import { ArrowDown } from "lucide-react";
import { useEffect, useMemo, useRef } from "react";
import { StickToBottom, useStickToBottomContext } from "use-stick-to-bottom";
import { agentName, providerOfSession } from "../../catalog/catalog";
import { regroupTurnBlocks, type TurnGrouping } from "../../fold/fold";
import type { ThreadFold } from "../../fold/types";
import { useStore } from "../../store/react";
import type { ThreadState } from "../../store/state";
import { EchoView } from "./EchoView";
import { answersMap, attachmentsByTurn, gateMap, shownEchoes, updateEntries, type EntryList } from "./derive";
import { turnCosts, turnSpeeds } from "../../usage/analytics";
import { EmptyThread, LoadError, ThreadSkeleton } from "./states";
import { TranscriptEntries, type EntryContext } from "./TranscriptEntries";
import { useDerived } from "./useDerived";
import { workspaceFileLinks } from "../links/fileLinkContext";
import { FileLinkContext, type FileLinkContextValue } from "../markdown/FileLinkContext";
import { useThreadController } from "../ops";

const regroup = (fold: ThreadFold, previous: TurnGrouping | null) => regroupTurnBlocks(previous, fold);

export function TranscriptView({ sessionId, thread }: { sessionId: string; thread: ThreadState }) {
  const fold = thread.fold;
  const models = useStore((s) => s.models);
  const links = useFileLinks(sessionId, useStore((s) => s.sessions[sessionId]?.cwd));
  // Regrouped from the last grouping, so a batch costs the turns it touched.
  const grouping = useDerived(fold, regroup);
  const blocks = grouping.blocks;
  const gates = useMemo(() => gateMap(fold), [fold.approvals, fold.userInputs]);
  const answers = useMemo(() => answersMap(fold.settled), [fold.settled]);
  const speeds = useMemo(() => turnSpeeds(fold), [fold.meta.calls, fold.activeTurnId]);
  const costs = useMemo(() => turnCosts(fold, models), [fold.meta.calls, models]);
  // Taken over from the last list but for the turns the batch touched.
  const entryList = useRef<EntryList | null>(null);
  entryList.current = updateEntries(entryList.current, grouping, thread.shellRuns);
  const byTurn = useMemo(() => attachmentsByTurn(thread.attachments), [thread.attachments]);
  const echoes = useMemo(() => shownEchoes(fold.echoes), [fold.echoes]);
  const waiting = Object.keys(fold.approvals).length + Object.keys(fold.userInputs).length;
  const empty = blocks.length === 0 && echoes.length === 0;
  const lastBlock = blocks[blocks.length - 1];
  const context = useMemo<EntryContext>(
    () => ({ gates, answers, attachments: byTurn, sessionId, readOnly: thread.readOnly, speeds, costs }),
    [gates, answers, byTurn, sessionId, thread.readOnly, speeds, costs],
  );

  const content = (
    <StickToBottom className="relative min-h-0 flex-1 overflow-hidden" initial="instant" resize="smooth">
      <StickToBottom.Content className="mx-auto px-4 @min-[520px]:px-6 flex w-full max-w-[776px] flex-col gap-8 py-6">
        {thread.truncated && (
          <p className="text-center text-xs text-subtle">Earlier turns are not shown. Open the session in {agentName(providerOfSession(sessionId))} to see the full history.</p>
        )}
        {empty && thread.load === "loading" && <ThreadSkeleton />}
        {empty && thread.load === "ready" && <EmptyThread sessionId={sessionId} />}
        <TranscriptEntries list={entryList.current} lastBlock={lastBlock} context={context} />
        {echoes.map((echo) => (
          <EchoView key={echo.localId} echo={echo} />
        ))}
        {thread.load === "error" && <LoadError sessionId={sessionId} message={thread.error} />}
      </StickToBottom.Content>
      <ScrollKeeper waiting={waiting} />
      {!empty && <LatestPill />}
    </StickToBottom>
  );
  return links ? <FileLinkContext.Provider value={links}>{content}</FileLinkContext.Provider> : content;
}

/** File references in the thread's Markdown resolve against its project folder. */
function useFileLinks(sessionId: string, cwd: string | null | undefined): FileLinkContextValue | null {
  const controller = useThreadController();
  return useMemo(() => {
    if (!cwd) return null;
    const links = workspaceFileLinks({
      cwd,
      open: (link) => void controller.openFile(sessionId, link.path, link.line),
      rawUrl: (root, path) => controller.fileUrl?.(root, path) ?? "",
    });
    // Without the server's raw file address, an image stays a link.
    return controller.fileUrl ? links : { ...links, imageUrl: () => null };
  }, [controller, sessionId, cwd]);
}

/**
 * Scrolls down when something new waits for the user, and keeps the bottom when the view changes
 * size there: a view that shrinks (the composer grows) would hide the end, and one that grows (the
 * composer shrinks after a send) pulls the scroll position back, which would read as the user
 * scrolling up and leave what comes next (a shell run's result, say) below the fold.
 */
function ScrollKeeper({ waiting }: { waiting: number }) {
  const { scrollToBottom, scrollRef, isAtBottom } = useStickToBottomContext();
  const atBottom = useRef(isAtBottom);
  atBottom.current = isAtBottom;
  useEffect(() => {
    if (waiting > 0) void scrollToBottom();
  }, [waiting, scrollToBottom]);
  useEffect(() => {
    const element = scrollRef.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    let height = element.clientHeight;
    let relock: ReturnType<typeof setTimeout> | null = null;
    const observer = new ResizeObserver(() => {
      const next = element.clientHeight;
      if (next < height && atBottom.current) void scrollToBottom();
      // after the scroll this growth caused has been taken for an escape
      if (next > height && atBottom.current) {
        if (relock !== null) clearTimeout(relock);
        relock = setTimeout(() => {
          relock = null;
          void scrollToBottom();
        }, 16);
      }
      height = next;
    });
    observer.observe(element);
    return () => {
      observer.disconnect();
      if (relock !== null) clearTimeout(relock);
    };
  }, [scrollRef, scrollToBottom]);
  return null;
}

function LatestPill() {
  const { isAtBottom, scrollToBottom } = useStickToBottomContext();
  if (isAtBottom) return null;
  return (
    <button
      type="button"
      onClick={() => void scrollToBottom()}
      className="enter-up absolute bottom-3 left-1/2 flex -translate-x-1/2 items-center gap-1.5 rounded-full bg-raised px-3 py-1.5 text-xs font-medium text-fg shadow-pop hover:bg-hover"
    >
      <ArrowDown size={13} aria-hidden />
      Latest
    </button>
  );
}
