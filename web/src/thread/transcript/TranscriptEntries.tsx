import { memo } from "react";
import type { TurnBlock } from "../../fold/types";
import { ErrorBoundary } from "../../ui/ErrorBoundary";
import type { TurnCost, TurnSpeed } from "../../usage/analytics";
import { rechunk, type Chunked } from "./chunks";
import type { AnswersMap, AttachmentsByTurn, EntryList, GateMap, TranscriptEntry } from "./derive";
import { ShellRunView } from "./ShellRunView";
import { TurnView, sameTurnProps, type TurnViewProps } from "./TurnView";
import { useDerived } from "./useDerived";

/** What every entry of the transcript is drawn with; one object while none of it changes. */
export interface EntryContext {
  gates: GateMap;
  answers: AnswersMap;
  attachments: AttachmentsByTurn;
  sessionId: string;
  readOnly: boolean;
  speeds: ReadonlyMap<string, TurnSpeed>;
  costs: ReadonlyMap<string, TurnCost>;
}

// Entries are drawn in memoised chunks, and the chunks in memoised groups, so a batch that changes
// one turn redraws one group, in it one chunk, and in that one turn, however long the thread is.
const CHUNK = 16;
const GROUP = 32;

type Chunk = readonly TranscriptEntry[];

// Cut along what the entry list says changed, so a batch looks at the chunks it touched.
const rechunkEntries = (list: EntryList, previous: Chunked<TranscriptEntry> | null) => rechunk(previous, list.entries, CHUNK, sameEntry, list.changed);
const regroupChunks = (chunked: Chunked<TranscriptEntry>, previous: Chunked<Chunk> | null) => rechunk(previous, chunked.chunks, GROUP);

/** The index of the chunk that holds the last turn, or -1. */
function chunkHolding(entries: readonly TranscriptEntry[], block: TurnBlock | undefined): number {
  if (block === undefined) return -1;
  // Only shell runs can come after the last turn.
  for (let i = entries.length - 1; i >= 0; i--) {
    const entry = entries[i];
    if (entry.type === "turn" && entry.block === block) return Math.floor(i / CHUNK);
  }
  return -1;
}

function entryKey(entry: TranscriptEntry): string {
  return entry.type === "turn" ? entry.block.key : `shell:${entry.run.id}`;
}

/** The transcript's turns and shell runs; `lastBlock` is the thread's last turn. */
export function TranscriptEntries({ list, lastBlock, context }: { list: EntryList; lastBlock: TurnBlock | undefined; context: EntryContext }) {
  const chunked = useDerived(list, rechunkEntries);
  const groups = useDerived(chunked, regroupChunks).chunks;
  const last = chunkHolding(list.entries, lastBlock);
  const lastGroup = last < 0 ? -1 : Math.floor(last / GROUP);
  return groups.map((group, index) => (
    <ChunkGroup
      key={entryKey(group[0][0])}
      chunks={group}
      context={context}
      lastChunk={index === lastGroup ? last % GROUP : -1}
      lastBlock={index === lastGroup ? lastBlock : undefined}
    />
  ));
}

interface ChunkGroupProps {
  chunks: readonly Chunk[];
  context: EntryContext;
  /** The index of the chunk that holds the last turn, -1 when none here does. */
  lastChunk: number;
  lastBlock: TurnBlock | undefined;
}

const ChunkGroup = memo(
  function ChunkGroup({ chunks, context, lastChunk, lastBlock }: ChunkGroupProps) {
    return chunks.map((chunk, index) => (
      <EntryChunk key={entryKey(chunk[0])} entries={chunk} context={context} lastBlock={index === lastChunk ? lastBlock : undefined} />
    ));
  },
  (a, b) => a.chunks === b.chunks && a.context === b.context && a.lastChunk === b.lastChunk && a.lastBlock === b.lastBlock,
);

interface EntryChunkProps {
  entries: Chunk;
  context: EntryContext;
  /** The thread's last turn, given to the chunk that holds it only. */
  lastBlock: TurnBlock | undefined;
}

function sameEntry(a: TranscriptEntry, b: TranscriptEntry): boolean {
  if (a.type === "turn") return b.type === "turn" && a.block === b.block;
  return b.type === "shell" && a.run === b.run;
}

function sameChunk(a: EntryChunkProps, b: EntryChunkProps): boolean {
  if (a.context !== b.context || a.lastBlock !== b.lastBlock) return false;
  if (a.entries === b.entries) return true;
  if (a.entries.length !== b.entries.length) return false;
  for (let i = 0; i < a.entries.length; i++) if (!sameEntry(a.entries[i], b.entries[i])) return false;
  return true;
}

const EntryChunk = memo(function EntryChunk({ entries, context, lastBlock }: EntryChunkProps) {
  const { gates, answers, attachments, sessionId, readOnly, speeds, costs } = context;
  return entries.map((entry) => {
    if (entry.type === "shell") return <ShellEntry key={`shell:${entry.run.id}`} run={entry.run} sessionId={sessionId} />;
    const turnId = entry.block.turnId;
    return (
      <TurnEntry
        key={entry.block.key}
        block={entry.block}
        gates={gates}
        answers={answers}
        attachments={attachments}
        sessionId={sessionId}
        isLast={entry.block === lastBlock}
        readOnly={readOnly}
        speed={(turnId !== null && speeds.get(turnId)) || null}
        cost={(turnId !== null && costs.get(turnId)) || null}
      />
    );
  });
}, sameChunk);

// A turn that did not change skips before its error fence, not only inside it.
const TurnEntry = memo(function TurnEntry(props: TurnViewProps) {
  return (
    <ErrorBoundary area="This turn">
      <TurnView {...props} />
    </ErrorBoundary>
  );
}, sameTurnProps);

const ShellEntry = memo(function ShellEntry({ run, sessionId }: { run: Extract<TranscriptEntry, { type: "shell" }>["run"]; sessionId: string }) {
  return (
    <ErrorBoundary area="This shell run">
      <ShellRunView run={run} sessionId={sessionId} />
    </ErrorBoundary>
  );
});
