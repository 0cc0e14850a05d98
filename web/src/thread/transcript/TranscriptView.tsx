import { ArrowDown } from "lucide-react";
import { memo, useEffect, useMemo, useRef } from "react";
import { StickToBottom, useStickToBottomContext } from "use-stick-to-bottom";
import { agentName, providerOfSession } from "../../catalog/catalog";
import { regroupTurnBlocks, type TurnGrouping } from "../../fold/fold";
import type { ThreadFold, TurnBlock } from "../../fold/types";
import { useStore } from "../../store/react";
import type { ThreadState } from "../../store/state";
import { ErrorBoundary } from "../../ui/ErrorBoundary";
import { EchoView } from "./EchoView";
import { ShellRunView } from "./ShellRunView";
import { TurnView } from "./TurnView";
import {
  answersMap,
  attachmentsByTurn,
  gateMap,
  shownEchoes,
  updateEntries,
  type EntryList,
  type AnswersMap,
  type AttachmentsByTurn,
  type GateMap,
  type TranscriptEntry,
} from "./derive";
import { turnCosts, turnSpeeds, type TurnCost, type TurnSpeed } from "../../usage/analytics";
import { EmptyThread, LoadError, ThreadSkeleton } from "./states";
import { workspaceFileLinks } from "../links/fileLinkContext";
import { FileLinkContext, type FileLinkContextValue } from "../markdown/FileLinkContext";
import { useThreadController } from "../ops";

/** Memoised on one input by identity, like useMemo but with the previous result at hand. */
function useDerived<I, O>(input: I, derive: (input: I, previous: O | null) => O): O {
  const memo = useRef<{ input: I; output: O } | null>(null);
  if (memo.current === null || memo.current.input !== input) {
    memo.current = { input, output: derive(input, memo.current?.output ?? null) };
  }
  return memo.current.output;
}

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
  const entries = entryList.current.entries;
  const byTurn = useMemo(() => attachmentsByTurn(thread.attachments), [thread.attachments]);
  const echoes = useMemo(() => shownEchoes(fold.echoes), [fold.echoes]);
  const waiting = Object.keys(fold.approvals).length + Object.keys(fold.userInputs).length;
  const empty = blocks.length === 0 && echoes.length === 0;
  const lastBlock = blocks[blocks.length - 1];
  const chunks = useMemo(() => chunked(entries, CHUNK), [entries]);

  const content = (
    <StickToBottom className="relative min-h-0 flex-1 overflow-hidden" initial="instant" resize="smooth">
      <StickToBottom.Content className="mx-auto px-4 @min-[520px]:px-6 flex w-full max-w-[776px] flex-col gap-8 py-6">
        {thread.truncated && (
          <p className="text-center text-xs text-subtle">Earlier turns are not shown. Open the session in {agentName(providerOfSession(sessionId))} to see the full history.</p>
        )}
        {empty && thread.load === "loading" && <ThreadSkeleton />}
        {empty && thread.load === "ready" && <EmptyThread sessionId={sessionId} />}
        {chunks.map((chunk) => (
          <EntryChunk
            key={chunkKey(chunk[0])}
            entries={chunk}
            gates={gates}
            answers={answers}
            attachments={byTurn}
            sessionId={sessionId}
            lastBlock={lastBlock}
            readOnly={thread.readOnly}
            speeds={speeds}
            costs={costs}
          />
        ))}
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

// Entries are drawn in memoised chunks, so a batch that changes one turn re-renders one chunk
// (and in it, one turn) however long the thread is.
const CHUNK = 32;

function chunked<T>(list: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < list.length; i += size) out.push(list.slice(i, i + size));
  return out;
}

function chunkKey(entry: TranscriptEntry): string {
  return entry.type === "turn" ? entry.block.key : `shell:${entry.run.id}`;
}

interface EntryChunkProps {
  entries: TranscriptEntry[];
  gates: GateMap;
  answers: AnswersMap;
  attachments: AttachmentsByTurn;
  sessionId: string;
  lastBlock: TurnBlock | undefined;
  readOnly: boolean;
  speeds: ReadonlyMap<string, TurnSpeed>;
  costs: ReadonlyMap<string, TurnCost>;
}

function sameEntry(a: TranscriptEntry, b: TranscriptEntry): boolean {
  if (a.type === "turn") return b.type === "turn" && a.block === b.block;
  return b.type === "shell" && a.run === b.run;
}

function sameChunk(a: EntryChunkProps, b: EntryChunkProps): boolean {
  if (a.entries.length !== b.entries.length) return false;
  for (let i = 0; i < a.entries.length; i++) if (!sameEntry(a.entries[i], b.entries[i])) return false;
  const holdsLast = (p: EntryChunkProps) => p.entries.some((e) => e.type === "turn" && e.block === p.lastBlock);
  return (
    a.gates === b.gates &&
    a.answers === b.answers &&
    a.attachments === b.attachments &&
    a.sessionId === b.sessionId &&
    a.readOnly === b.readOnly &&
    a.speeds === b.speeds &&
    a.costs === b.costs &&
    holdsLast(a) === holdsLast(b) &&
    (!holdsLast(a) || a.lastBlock === b.lastBlock)
  );
}

const EntryChunk = memo(function EntryChunk({ entries, gates, answers, attachments, sessionId, lastBlock, readOnly, speeds, costs }: EntryChunkProps) {
  return entries.map((entry) =>
    entry.type === "turn" ? (
      <ErrorBoundary key={entry.block.key} area="This turn">
        <TurnView
        block={entry.block}
        gates={gates}
        answers={answers}
        attachments={attachments}
        sessionId={sessionId}
        isLast={entry.block === lastBlock}
        readOnly={readOnly}
        speed={(entry.block.turnId !== null && speeds.get(entry.block.turnId)) || null}
        cost={(entry.block.turnId !== null && costs.get(entry.block.turnId)) || null}
        />
      </ErrorBoundary>
    ) : (
      <ErrorBoundary key={`shell:${entry.run.id}`} area="This shell run">
        <ShellRunView run={entry.run} sessionId={sessionId} />
      </ErrorBoundary>
    ),
  );
}, sameChunk);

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
