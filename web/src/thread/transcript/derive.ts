// Pure derivations of the transcript: turn times, the merged entry list, gate and answer maps,
// attachments by turn, the work summary and the live status label. No React here.

import type { ShellRun, StoredAttachment } from "../../api/types";
import type { Echo, ThreadFold, ThreadItem, TurnBlock } from "../../fold/types";

function parseIso(value: unknown): number | null {
  if (typeof value !== "string" || value === "") return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

/** When the turn began: the prompt's recorded time, else the turn's start. */
export function turnStart(block: TurnBlock): number | null {
  return parseIso(block.prompt?.recordedAt) ?? block.info?.startedAt ?? null;
}

/** When the turn ended: its completion, else the final reply's or the last entry's recorded time. */
export function turnEnd(block: TurnBlock): number | null {
  if (typeof block.info?.completedAt === "number") return block.info.completedAt;
  const fromFinal = parseIso(block.final?.recordedAt);
  if (fromFinal !== null) return fromFinal;
  const last = block.entries[block.entries.length - 1];
  return last ? parseIso(last.recordedAt) : null;
}

/** Whether the turn ended as it should: a failed or stopped turn did not complete. */
export function turnCompleted(block: TurnBlock): boolean {
  const terminal = block.info?.terminal;
  return terminal !== "failed" && terminal !== "cancelled";
}

export function turnDuration(block: TurnBlock): number | null {
  const info = block.info;
  if (!info) return null;
  if (typeof info.durationMs === "number") return info.durationMs;
  if (typeof info.completedAt === "number" && typeof info.startedAt === "number") return info.completedAt - info.startedAt;
  return null;
}

export type TranscriptEntry =
  | { type: "turn"; at: number; block: TurnBlock; index: number }
  | { type: "shell"; at: number; run: ShellRun };

// A block's own time, kept per block object: unchanged turns keep their objects, so a batch
// parses the times of the turns it touched only.
const ownTimes = new WeakMap<TurnBlock, number | null>();

function ownTime(block: TurnBlock): number | null {
  let at = ownTimes.get(block);
  if (at === undefined) {
    at = turnStart(block) ?? turnEnd(block);
    ownTimes.set(block, at);
  }
  return at;
}

/** Turns and the user's shell runs in time order; a turn before a run of the same time. */
export function transcriptEntries(blocks: readonly TurnBlock[], runs: readonly ShellRun[]): TranscriptEntry[] {
  const entries: TranscriptEntry[] = [];
  let previous = 0;
  let sorted = true;
  blocks.forEach((block, index) => {
    const at = ownTime(block) ?? previous + 1;
    if (at < previous) sorted = false;
    previous = at;
    entries.push({ type: "turn", at, block, index });
  });
  if (runs.length === 0) return sorted ? entries : entries.sort((a, b) => a.at - b.at);
  for (const run of runs) {
    const at = typeof run.at === "number" ? run.at : Date.parse(String(run.at));
    entries.push({ type: "shell", at: Number.isFinite(at) ? at : 0, run });
  }
  // Array.prototype.sort is stable; turns were pushed before runs.
  return entries.sort((a, b) => a.at - b.at);
}

/** The entries of a transcript with the blocks and runs they were made from. */
export interface EntryList {
  readonly blocks: readonly TurnBlock[];
  readonly runs: readonly ShellRun[];
  readonly entries: TranscriptEntry[];
  /** Whether `entries` are the blocks in their own order, one entry each. */
  readonly inOrder: boolean;
  /** The entries this list was made from and the indices it replaced or added; null when listed afresh. */
  readonly changed: EntryChange | null;
}

export interface EntryChange {
  readonly from: readonly TranscriptEntry[];
  readonly indices: readonly number[];
}

/** The blocks of a regrouping, what changed in them, and the blocks they were regrouped from. */
export interface BlockChange {
  readonly blocks: readonly TurnBlock[];
  readonly changed: ReadonlySet<number> | null;
  readonly from: readonly TurnBlock[] | null;
}

/**
 * The entries of the blocks and `runs`, made from `previous` when it listed the blocks they were
 * regrouped from, only the blocks at the `changed` indices differ (or were added), and no shell
 * runs are mixed in: the other entries are taken over as they are, so a batch costs the turns it
 * touched. Anything else is listed afresh.
 */
export function updateEntries(previous: EntryList | null, grouping: BlockChange, runs: readonly ShellRun[]): EntryList {
  const { blocks, changed } = grouping;
  if (previous !== null && previous.blocks === blocks && previous.runs === runs) return previous;
  const fresh = (): EntryList => {
    const entries = transcriptEntries(blocks, runs);
    const inOrder = runs.length === 0 && entries.every((e, i) => e.type === "turn" && e.index === i);
    return { blocks, runs, entries, inOrder, changed: null };
  };
  if (previous === null || changed === null || grouping.from !== previous.blocks || runs.length > 0 || !previous.inOrder) return fresh();
  const old = previous.entries;
  if (blocks.length < old.length) return fresh();
  const entries = old.slice();
  for (let index = old.length; index < blocks.length; index++) if (!changed.has(index)) return fresh();
  const indices = [...changed].sort((a, b) => a - b);
  const replaced: number[] = [];
  for (const start of indices) {
    // A block without a time of its own sits just after the one before it, so the entries after a
    // changed one are redone until one has its own time.
    let index = start;
    for (; index < blocks.length; index++) {
      if (index > start && ownTime(blocks[index]) !== null && !changed.has(index)) break;
      const before = index > 0 ? entries[index - 1].at : 0;
      const block = blocks[index];
      const at = ownTime(block) ?? before + 1;
      if (at < before) return fresh();
      entries[index] = { type: "turn", at, block, index };
      replaced.push(index);
    }
    if (index < blocks.length && entries[index].at < entries[index - 1].at) return fresh();
  }
  return { blocks, runs, entries, inOrder: true, changed: { from: old, indices: replaced } };
}

/** Echoes drawn in the transcript; queued ones wait in the bottom area. */
export function shownEchoes(echoes: readonly Echo[]): Echo[] {
  return echoes.filter((e) => e.disposition !== "queued");
}

export type Gate = "approval" | "input";
export type GateMap = ReadonlyMap<string, Gate>;

/** Item id → what waits on it; a question wins over an approval for the same item. */
export function gateMap(fold: Pick<ThreadFold, "approvals" | "userInputs">): GateMap {
  const map = new Map<string, Gate>();
  for (const a of Object.values(fold.approvals)) if (typeof a.itemId === "string") map.set(a.itemId, "approval");
  for (const u of Object.values(fold.userInputs)) if (typeof u.itemId === "string") map.set(u.itemId, "input");
  return map;
}

export type AnswersMap = ReadonlyMap<string, unknown[]>;

/** Settled answers by user-input id and by the question's tool-call item id, whichever the server used. */
export function answersMap(settled: ThreadFold["settled"]): AnswersMap {
  const map = new Map<string, unknown[]>();
  for (const [key, record] of Object.entries(settled)) map.set(key, record.answers);
  for (const record of Object.values(settled)) if (record.itemId && !map.has(record.itemId)) map.set(record.itemId, record.answers);
  return map;
}

export type AttachmentsByTurn = ReadonlyMap<string, StoredAttachment[]>;

export function attachmentsByTurn(attachments: readonly StoredAttachment[]): AttachmentsByTurn {
  const map = new Map<string, StoredAttachment[]>();
  for (const a of attachments) {
    const key = a.turnId ?? "";
    const list = map.get(key);
    if (list) list.push(a);
    else map.set(key, [a]);
  }
  return map;
}

/** Whether a prompt is clipped until the user asks for all of it. */
export function isLongPrompt(text: string): boolean {
  return text.length > 900 || text.split("\n").length > 12;
}

export function promptText(item: ThreadItem | null): string {
  if (!item) return "";
  if (typeof item.displayText === "string" && item.displayText !== "") return item.displayText;
  return typeof item.text === "string" ? item.text : "";
}

/** The entry under which the user dismissed a turn's failure. */
export function dismissalKey(sessionId: string, turnId: string): string {
  return `${sessionId}:${turnId}`;
}

// ---------------------------------------------------------------------------------------------
// Work summary

/** The coarse kind of a tool call, as the tool classification names it. */
export type KindOf = (item: ThreadItem) => string;

const summaryGroups: ReadonlyArray<{ kinds: readonly string[]; one: string; many: string }> = [
  { kinds: ["edit", "write"], one: "edit", many: "edits" },
  { kinds: ["shell"], one: "command", many: "commands" },
  { kinds: ["read", "list"], one: "file read", many: "files read" },
  { kinds: ["search", "web"], one: "search", many: "searches" },
  { kinds: ["goal"], one: "goal update", many: "goal updates" },
];

export function workSummary(entries: readonly ThreadItem[], kindOf: KindOf): string {
  const counts = new Array<number>(summaryGroups.length + 1).fill(0);
  for (const item of entries) {
    if (item.kind === "userShell") {
      counts[1]++;
      continue;
    }
    if (item.kind !== "toolCall") continue;
    const kind = kindOf(item);
    const group = summaryGroups.findIndex((g) => g.kinds.includes(kind));
    counts[group < 0 ? summaryGroups.length : group]++;
  }
  const words = [...summaryGroups, { one: "tool call", many: "tool calls" }];
  return counts
    .map((n, i) => (n === 0 ? "" : `${n} ${n === 1 ? words[i].one : words[i].many}`))
    .filter((t) => t !== "")
    .join(", ");
}

// ---------------------------------------------------------------------------------------------
// Live status

export interface ToolSummaryLike {
  verb: string;
  subject: string | null;
  mono: boolean;
}

/** The running turn's status words (without the waiting case, which the view decides first). */
export function liveLabel(block: TurnBlock, describe: (item: ThreadItem) => ToolSummaryLike): string {
  const retry = block.info?.retry;
  if (retry) return `Retrying (attempt ${retry.nextAttempt} of ${retry.maxAttempts})`;
  const last = block.entries[block.entries.length - 1];
  if (last && last.status === "inProgress") {
    if (last.kind === "toolCall") {
      const d = describe(last);
      if (d.subject && d.mono) return `${d.verb} ${d.subject.split("\n")[0]}`;
      return d.verb;
    }
    if (last.kind === "reasoning") return "Thinking";
    if (last.kind === "agentMessage") return "Writing";
  }
  return "Working";
}

// ---------------------------------------------------------------------------------------------
// Turn block equality

function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

export function sameBlock(a: TurnBlock, b: TurnBlock): boolean {
  return (
    a.key === b.key &&
    a.prompt === b.prompt &&
    a.final === b.final &&
    a.info === b.info &&
    a.running === b.running &&
    sameList(a.entries, b.entries) &&
    sameList(a.images, b.images)
  );
}
