// The transcript fold: agent-session notifications, in arrival order, become one record per
// thread. Every function here is pure: it returns a new fold that shares every part the events
// did not touch, or the same fold when nothing changed.

import type { AttachmentPreview, MspEvent, Transcript } from "../api/types";
import type {
  ContextUsage,
  Echo,
  EchoDisposition,
  FoldMeta,
  Goal,
  ModelCall,
  ThreadFold,
  ThreadItem,
  TokenTotals,
  Turn,
  TurnBlock,
} from "./types";
import { asRecord, collapseSpaces, finiteNumber, isApprovalMode, nonEmptyText } from "./values";
import {
  adoptList,
  adoptVersion,
  appendableWriter,
  newestWriter,
  nextVersion,
  nextVersionWriter,
  noteVersion,
  type RecordWriter,
  versionNote,
  wroteKey,
  writeKey,
} from "./versioned";

/** Item kinds that are never stored, shown or counted. */
export const hiddenItemKinds: ReadonlySet<string> = new Set(["reminderChild"]);

export function emptyMeta(): FoldMeta {
  return {
    todoList: null,
    branch: null,
    contextUsage: null,
    tokenTotals: null,
    calls: {},
    modelId: null,
    approvalMode: null,
    goal: null,
    goalSeen: false,
    goalSince: null,
    goalStatusAt: null,
    goalPauses: [],
  };
}

export function emptyFold(): ThreadFold {
  return {
    items: {},
    order: [],
    turns: {},
    activeTurnId: null,
    approvals: {},
    resolved: {},
    userInputs: {},
    settled: {},
    echoes: [],
    meta: emptyMeta(),
    closed: false,
  };
}

/** The item as sent, with `status` "completed" and `revision` 1 by default; null when unusable. */
export function normalizeItem(value: unknown): ThreadItem | null {
  const raw = asRecord(value);
  if (!raw) return null;
  const itemId = nonEmptyText(raw.itemId);
  const kind = nonEmptyText(raw.kind);
  if (itemId === null || kind === null) return null;
  // A plain spread, then only the fields that differ: a spread with further fields in one literal
  // takes a much slower path.
  const item = { ...raw } as ThreadItem;
  if (item.itemId !== itemId) item.itemId = itemId;
  if (item.kind !== kind) item.kind = kind;
  if (typeof raw.status !== "string") item.status = "completed";
  if (typeof raw.revision !== "number" || Number.isNaN(raw.revision)) item.revision = 1;
  return item;
}

/** A goal with a non-empty objective, else null. */
export function normalizeGoal(value: unknown): Goal | null {
  const raw = asRecord(value);
  if (!raw) return null;
  const objective = nonEmptyText(raw.objective);
  if (objective === null) return null;
  const goal: Goal = {
    objective,
    status: nonEmptyText(raw.status) ?? "active",
    percentComplete: finiteNumber(raw.percentComplete) ?? 0,
  };
  const currentWork = nonEmptyText(raw.currentWork);
  if (currentWork !== null) goal.currentWork = currentWork;
  const nextWork = nonEmptyText(raw.nextWork);
  if (nextWork !== null) goal.nextWork = nextWork;
  return goal;
}

/** The collapsed display text and text of a user message, empty ones left out. */
export function itemTexts(item: ThreadItem): string[] {
  const texts: string[] = [];
  if (typeof item.displayText === "string") {
    const t = collapseSpaces(item.displayText);
    if (t) texts.push(t);
  }
  if (typeof item.text === "string") {
    const t = collapseSpaces(item.text);
    if (t) texts.push(t);
  }
  return texts;
}

// ---------------------------------------------------------------------------------------------
// Copy-on-write batch

interface Batch {
  fold: ThreadFold;
  /** The list to push new item ids onto, once the batch has its own version of the order. */
  order: string[] | null;
  echoesCopied: boolean;
  /** The writer of the batch's own version of `meta.calls`, once it has one. */
  calls: RecordWriter<ModelCall> | null;
  approvalsCopied: boolean;
  userInputsCopied: boolean;
  /** Number of model calls in `meta.calls`, counted once when first needed. */
  callCount: number;
  /**
   * A batch onto a fresh empty fold: every item, turn and stream record in it is its own. Any
   * other batch owns the records it wrote into its versions of the maps (every record it writes
   * is one it made). No earlier fold holds those, so the batch's later events change them in
   * place instead of copying them once per event.
   */
  fresh: boolean;
  /** Summary lists this batch made itself, once it made one. */
  lists: Set<string[]> | null;
  /** The item and turn records the batch last made or found its own (a stream's next delta goes to them). */
  lastItem: ThreadItem | null;
  lastTurn: Turn | null;
  /**
   * Ids of the items and turns the batch wrote, in the order written (an id again when a record
   * is replaced); none for a fresh batch, which no view regroups from.
   */
  wroteItems: string[] | null;
  wroteTurns: string[] | null;
  /**
   * The newest contents of `fold.items` and `fold.turns`, read without going through their
   * versions, and written through their writers (which keep older versions as they were) once the
   * batch has its own versions of the two maps.
   */
  items: Record<string, ThreadItem>;
  turns: Record<string, Turn>;
  itemWriter: RecordWriter<ThreadItem> | null;
  turnWriter: RecordWriter<Turn> | null;
  /** The writers of the maps the batch started from, when they were the newest versions. */
  itemsBefore: RecordWriter<ThreadItem> | undefined;
  turnsBefore: RecordWriter<Turn> | undefined;
}

/**
 * The batch's own versions of the two maps that grow with the thread, made on its first write to
 * either: versioned, so that a batch costs what it changes.
 */
function versionItemsAndTurns(b: Batch): void {
  const fold = b.fold;
  const items = nextVersionWriter(fold.items, b.itemsBefore ?? null);
  const turns = nextVersionWriter(fold.turns, b.turnsBefore ?? null);
  fold.items = items.proxy;
  fold.turns = turns.proxy;
  b.itemWriter = items;
  b.turnWriter = turns;
  b.items = items.backing;
  b.turns = turns.backing;
}

function setItem(b: Batch, item: ThreadItem): void {
  if (b.itemWriter === null) versionItemsAndTurns(b);
  writeKey(b.itemWriter!, item.itemId, item);
  b.wroteItems?.push(item.itemId);
}

function setTurn(b: Batch, turn: Turn): void {
  if (b.turnWriter === null) versionItemsAndTurns(b);
  writeKey(b.turnWriter!, turn.turnId, turn);
  b.wroteTurns?.push(turn.turnId);
}

// Pending requests are few; their outcomes grow with the thread, so those are versioned.

function writableApprovals(b: Batch): ThreadFold {
  const f = b.fold;
  if (!b.approvalsCopied) {
    f.approvals = { ...f.approvals };
    f.resolved = nextVersion(f.resolved);
    b.approvalsCopied = true;
  }
  return f;
}

function writableUserInputs(b: Batch): ThreadFold {
  const f = b.fold;
  if (!b.userInputsCopied) {
    f.userInputs = { ...f.userInputs };
    f.settled = nextVersion(f.settled);
    b.userInputsCopied = true;
  }
  return f;
}

/** Whether the record under `key` in the map `w` writes is one the batch made. */
function ownsKey<V>(b: Batch, w: RecordWriter<V> | null, key: string): boolean {
  return b.fresh || (w !== null && wroteKey(w, key));
}

/** The summary list to write into: `list` itself when the batch made it, else an owned copy. */
function ownSummary(b: Batch, list: string[] | undefined): string[] {
  if (list !== undefined && b.lists !== null && b.lists.has(list)) return list;
  const next = list === undefined ? [] : list.slice();
  (b.lists ??= new Set()).add(next);
  return next;
}

// Copies of a fold and its meta, field by field in the order `emptyFold` gives them: a spread
// of folds made in different places (so of several shapes) takes the slow path of copying.

function copyMeta(m: FoldMeta): FoldMeta {
  return {
    todoList: m.todoList,
    branch: m.branch,
    contextUsage: m.contextUsage,
    tokenTotals: m.tokenTotals,
    calls: m.calls,
    modelId: m.modelId,
    approvalMode: m.approvalMode,
    goal: m.goal,
    goalSeen: m.goalSeen,
    goalSince: m.goalSince,
    goalStatusAt: m.goalStatusAt,
    goalPauses: m.goalPauses,
  };
}

function copyFold(f: ThreadFold, meta: FoldMeta): ThreadFold {
  return {
    items: f.items,
    order: f.order,
    turns: f.turns,
    activeTurnId: f.activeTurnId,
    approvals: f.approvals,
    resolved: f.resolved,
    userInputs: f.userInputs,
    settled: f.settled,
    echoes: f.echoes,
    meta,
    closed: f.closed,
  };
}

/** A batch onto `old`: it copies (or versions) each part of the fold on its first write to it. */
function startBatch(old: ThreadFold): Batch {
  const fold = copyFold(old, copyMeta(old.meta));
  const itemsBefore = newestWriter(old.items);
  const turnsBefore = newestWriter(old.turns);
  return {
    fold,
    order: null,
    echoesCopied: false,
    calls: null,
    approvalsCopied: false,
    userInputsCopied: false,
    callCount: -1,
    fresh: false,
    lists: null,
    lastItem: null,
    lastTurn: null,
    wroteItems: [],
    wroteTurns: [],
    items: itemsBefore?.backing ?? old.items,
    turns: turnsBefore?.backing ?? old.turns,
    itemWriter: null,
    turnWriter: null,
    itemsBefore,
    turnsBefore,
  };
}

/**
 * A batch onto a fresh empty fold that nobody else holds: its maps and order stay plain objects,
 * written in place, until `sealBatch` hands them over as versioned ones.
 */
function startFreshBatch(): Batch {
  const fold = emptyFold();
  // Versioned from the start (nothing older to keep), so that both kinds of batch write through
  // writers of one shape.
  fold.items = adoptVersion(fold.items);
  fold.turns = adoptVersion(fold.turns);
  fold.meta.calls = adoptVersion(fold.meta.calls);
  const itemWriter = newestWriter(fold.items)!;
  const turnWriter = newestWriter(fold.turns)!;
  return {
    fold,
    order: fold.order,
    echoesCopied: true,
    calls: newestWriter(fold.meta.calls)!,
    approvalsCopied: true,
    userInputsCopied: true,
    callCount: 0,
    fresh: true,
    lists: null,
    lastItem: null,
    lastTurn: null,
    wroteItems: null,
    wroteTurns: null,
    items: itemWriter.backing,
    turns: turnWriter.backing,
    itemWriter,
    turnWriter,
    itemsBefore: undefined,
    turnsBefore: undefined,
  };
}

function sealBatch(b: Batch): ThreadFold {
  const fold = b.fold;
  const calls = adoptVersion(fold.meta.calls);
  noteVersion(calls, b.callCount);
  const meta = { ...fold.meta, calls };
  return {
    ...fold,
    items: adoptVersion(fold.items),
    turns: adoptVersion(fold.turns),
    order: adoptList(fold.order),
    resolved: adoptVersion(fold.resolved),
    settled: adoptVersion(fold.settled),
    meta,
  };
}

function appendOrder(b: Batch, id: string): void {
  if (b.order === null) {
    const order = appendableWriter(b.fold.order);
    b.fold.order = order.proxy;
    // Pushed onto the list behind the newest version, which reads it as it is.
    b.order = order.backing;
  }
  b.order.push(id);
}

function writableEchoes(b: Batch): Echo[] {
  if (!b.echoesCopied) {
    b.fold.echoes = b.fold.echoes.slice();
    b.echoesCopied = true;
  }
  return b.fold.echoes;
}

function removeEchoAt(b: Batch, index: number): void {
  writableEchoes(b).splice(index, 1);
}

function matchEcho(b: Batch, item: ThreadItem): void {
  const echoes = b.fold.echoes;
  if (echoes.length === 0) return;
  const texts = itemTexts(item);
  if (texts.length === 0) return;
  let index = -1;
  for (let i = 0; i < echoes.length; i++) {
    const e = echoes[i];
    if (e.turnId !== null && (e.turnId === item.turnId || e.turnId === item.commandId) && texts.includes(collapseSpaces(e.text))) {
      index = i;
      break;
    }
  }
  if (index < 0) index = echoes.findIndex((e) => texts.includes(collapseSpaces(e.text)));
  if (index >= 0) removeEchoAt(b, index);
}

// ---------------------------------------------------------------------------------------------
// Items

function accepts(stored: ThreadItem, next: ThreadItem): boolean {
  if (next.revision > stored.revision) return true;
  if (stored.revision === 0) return true;
  return next.revision === stored.revision && next.status !== "inProgress" && stored.status === "inProgress";
}

function upsertItem(b: Batch, item: ThreadItem): void {
  if (hiddenItemKinds.has(item.kind)) return;
  const stored = b.items[item.itemId];
  if (stored === undefined) {
    setItem(b, item);
    appendOrder(b, item.itemId);
    if (item.kind === "userMessage") matchEcho(b, item);
    return;
  }
  if (!accepts(stored, item)) return;
  // `item` is a fresh object made by normalizeItem, so it may be completed here.
  if ((item.text === undefined || item.text === "") && stored.text !== undefined) item.text = stored.text;
  if ((item.visibleOutput === undefined || item.visibleOutput === "") && stored.visibleOutput !== undefined)
    item.visibleOutput = stored.visibleOutput;
  const newSummaryEmpty = !Array.isArray(item.summary) || item.summary.length === 0;
  if (newSummaryEmpty && Array.isArray(stored.summary) && stored.summary.length > 0) item.summary = stored.summary;
  if (item.turnId === undefined && stored.turnId !== undefined) item.turnId = stored.turnId;
  setItem(b, item);
  if (item.kind === "userMessage") matchEcho(b, item);
}

/**
 * The highest summary entry a delta may write. The list is padded up to the entry, so an agent's
 * "summary.99999999999" would otherwise make a list that stalls or crashes the page.
 */
const maxSummaryIndex = 999;

/** n for a field "summary.<n>" (n in decimal digits, at most `maxSummaryIndex`), else -1. */
function summaryIndex(field: string): number {
  if (field.length <= 8 || !field.startsWith("summary.")) return -1;
  for (let i = 8; i < field.length; i++) {
    const c = field.charCodeAt(i);
    if (c < 48 || c > 57) return -1;
  }
  const n = Number(field.slice(8));
  return n <= maxSummaryIndex ? n : -1;
}

function placeholderKind(field: string): string {
  if (field === "output") return "toolCall";
  if (field.startsWith("summary")) return "reasoning";
  return "agentMessage";
}

/** Number of characters (code points) in a text. */
function charCount(text: string): number {
  let n = text.length;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) {
        n--;
        i++;
      }
    }
  }
  return n;
}

function appendDelta(b: Batch, params: Record<string, unknown>, at: number | undefined): void {
  const itemId = nonEmptyText(params.itemId);
  const delta = nonEmptyText(params.delta);
  if (itemId === null || delta === null) return;
  const field = nonEmptyText(params.field) ?? "text";
  const stored = b.items[itemId];
  let next: ThreadItem;
  if (stored === undefined) {
    next = { itemId, kind: placeholderKind(field), status: "inProgress", revision: 0 };
    appendOrder(b, itemId);
    setItem(b, next);
  } else if (stored.status !== "inProgress") {
    return;
  } else if (stored === b.lastItem || ownsKey(b, b.itemWriter, itemId)) {
    next = stored;
  } else {
    next = { ...stored };
    setItem(b, next);
  }
  b.lastItem = next;
  if (field === "text") {
    next.text = (typeof next.text === "string" ? next.text : "") + delta;
  } else if (field === "output") {
    next.visibleOutput = (typeof next.visibleOutput === "string" ? next.visibleOutput : "") + delta;
  } else if (field === "summary" || field.startsWith("summary.")) {
    // "summary.<n>" appends to entry n; "summary" itself or another suffix (which would clobber
    // the list with a text) appends nothing.
    const n = summaryIndex(field);
    if (n >= 0) {
      const summary = ownSummary(b, Array.isArray(next.summary) ? next.summary : undefined);
      while (summary.length <= n) summary.push("");
      summary[n] = (typeof summary[n] === "string" ? summary[n] : "") + delta;
      next.summary = summary;
    }
  } else {
    const old = next[field];
    next[field] = (typeof old === "string" ? old : "") + delta;
  }
  if (field !== "output") noteStreamRate(b, params, at, delta, next);
}

function noteStreamRate(
  b: Batch,
  params: Record<string, unknown>,
  at: number | undefined,
  delta: string,
  item: ThreadItem,
): void {
  if (at === undefined) return;
  const turnId = nonEmptyText(params.turnId) ?? nonEmptyText(item.turnId);
  if (turnId === null) return;
  const turn = writableTurn(b, turnId);
  const stream = turn.stream;
  if (stream === undefined) {
    turn.stream = { chars: charCount(delta), startAt: at, lastAt: at };
  } else if (at - stream.lastAt <= 2000) {
    stream.chars += charCount(delta);
    stream.lastAt = at;
  } else {
    // A pause of more than two seconds starts a new stretch.
    stream.chars = charCount(delta);
    stream.startAt = at;
    stream.lastAt = at;
  }
}

// ---------------------------------------------------------------------------------------------
// Turns

/**
 * The turn's record to change, in the map: its own record when the batch made it, else a new one
 * it owns. A turn the batch owns has its own stream record too, so streaming changes it in place.
 */
function writableTurn(b: Batch, turnId: string): Turn {
  const stored = b.turns[turnId];
  if (stored !== undefined && (stored === b.lastTurn || ownsKey(b, b.turnWriter, turnId))) return (b.lastTurn = stored);
  let next: Turn;
  if (stored === undefined) {
    next = { turnId };
  } else {
    next = { ...stored };
    if (next.turnId !== turnId) next.turnId = turnId;
    if (stored.stream !== undefined) next.stream = { ...stored.stream };
  }
  setTurn(b, next);
  return (b.lastTurn = next);
}

function turnStarted(b: Batch, turnId: string, at: number | undefined): void {
  const next = writableTurn(b, turnId);
  const startedAt = next.startedAt ?? at;
  if (startedAt !== undefined) next.startedAt = startedAt;
  if (next.terminal === undefined) b.fold.activeTurnId = turnId;
  b.fold.closed = false;
  const echoes = b.fold.echoes;
  const i = echoes.findIndex((e) => e.turnId === turnId && e.disposition === "queued");
  if (i >= 0) writableEchoes(b)[i] = { ...echoes[i], disposition: "started" };
}

function removeEchoOfTurn(b: Batch, turnId: string): void {
  const i = b.fold.echoes.findIndex((e) => e.turnId === turnId);
  if (i >= 0) removeEchoAt(b, i);
}

function turnCompleted(b: Batch, p: Record<string, unknown>, turnId: string, at: number | undefined): void {
  const next = writableTurn(b, turnId);
  next.terminal = nonEmptyText(p.terminal) ?? "completed";
  const durationMs = finiteNumber(p.durationMs) ?? next.durationMs;
  if (durationMs !== undefined) next.durationMs = durationMs;
  const firstTokenMs = finiteNumber(p.timeToFirstTokenMs) ?? next.firstTokenMs;
  if (firstTokenMs !== undefined) next.firstTokenMs = firstTokenMs;
  const completedAt = at ?? next.completedAt;
  if (completedAt !== undefined) next.completedAt = completedAt;
  const error = asRecord(p.error);
  if (error) {
    next.error = {
      kind: nonEmptyText(error.kind) ?? "error",
      message: nonEmptyText(error.message) ?? "The turn failed.",
      retryable: error.retryable === true,
    };
  } else if ("error" in next) {
    delete next.error;
  }
  if ("retry" in next) delete next.retry;
  if (b.fold.activeTurnId === turnId) b.fold.activeTurnId = null;
  removeEchoOfTurn(b, turnId);
}

// ---------------------------------------------------------------------------------------------
// Meta

// Model calls grow with the thread too: versioned like items, with their count kept as the
// newest version's note so a batch does not count them again.

/** The batch's own version of `meta.calls`, made with the count of the calls before it. */
function callWriter(b: Batch): RecordWriter<ModelCall> {
  if (b.calls === null) {
    const meta = b.fold.meta;
    const before = newestWriter(meta.calls);
    if (b.callCount < 0) b.callCount = (before?.note as number | undefined) ?? Object.keys(meta.calls).length;
    b.calls = nextVersionWriter(meta.calls, before ?? null);
    meta.calls = b.calls.proxy;
  }
  return b.calls;
}

function tokenUsage(b: Batch, p: Record<string, unknown>): void {
  const meta = b.fold.meta;
  const cumulative = asRecord(p.cumulative);
  if (cumulative) {
    meta.tokenTotals = {
      promptTokens: finiteNumber(cumulative.promptTokens) ?? 0,
      outputTokens: finiteNumber(cumulative.outputTokens) ?? 0,
      totalTokens: finiteNumber(cumulative.totalTokens) ?? 0,
    };
  }
  const usage = asRecord(p.usage) ?? {};
  const prompt = finiteNumber(p.promptTokens) ?? finiteNumber(usage.inputTokens) ?? 0;
  const calls = callWriter(b);
  const turnId = nonEmptyText(p.turnId);
  const key = nonEmptyText(p.viewCursor) ?? `${turnId ?? "turn"}:${b.callCount}`;
  if (!(key in calls.backing)) b.callCount++;
  writeKey(calls, key, {
    turnId,
    modelId: nonEmptyText(p.modelId),
    promptTokens: prompt,
    outputTokens: finiteNumber(usage.outputTokens) ?? Math.max(0, (finiteNumber(p.totalTokens) ?? 0) - prompt),
    inputTokens: finiteNumber(usage.inputTokens) ?? 0,
    cachedTokens: finiteNumber(usage.cachedTokens) ?? 0,
    cacheReadTokens: finiteNumber(usage.cacheReadTokens) ?? 0,
    cacheWriteTokens: finiteNumber(usage.cacheWriteTokens) ?? 0,
    reasoningTokens: finiteNumber(usage.reasoningTokens) ?? 0,
    durationMs: finiteNumber(p.durationMs) ?? null,
  });
}

function goalChanged(b: Batch, p: Record<string, unknown>, at: number | undefined): void {
  const meta = b.fold.meta;
  const next = normalizeGoal(p.goal);
  if (p.goal !== null && p.goal !== undefined && next === null) return;
  const old = meta.goal;
  const when = at ?? null;
  const same = old !== null && next !== null && old.objective === next.objective;
  const statusChanged = same && old.status !== next.status;
  if (!same) {
    meta.goalSince = next ? when : null;
    meta.goalPauses = [];
  }
  if (!same || statusChanged) meta.goalStatusAt = next ? when : null;
  if (same && statusChanged && when !== null) {
    const pauses = meta.goalPauses;
    const last = pauses[pauses.length - 1];
    if (old.status === "active") {
      meta.goalPauses = [...pauses, { from: when, to: null }];
    } else if (next.status === "active" && last !== undefined && last.to === null) {
      meta.goalPauses = [...pauses.slice(0, -1), { from: last.from, to: when }];
    }
  }
  meta.goal = next;
  meta.goalSeen = true;
}

function contextUsageOf(value: unknown): ContextUsage | null {
  const raw = asRecord(value);
  if (!raw) return null;
  const usage: ContextUsage = {
    usedTokens: finiteNumber(raw.usedTokens) ?? 0,
    pressure: nonEmptyText(raw.pressure) ?? "normal",
  };
  const windowTokens = finiteNumber(raw.windowTokens);
  if (windowTokens !== undefined) usage.windowTokens = windowTokens;
  return usage;
}

// ---------------------------------------------------------------------------------------------
// The reducer

function reduceEvent(b: Batch, event: MspEvent): void {
  if (!event || typeof event.method !== "string") return;
  const p = asRecord(event.params) ?? {};
  const at = finiteNumber(event.at);
  const f = b.fold;
  switch (event.method) {
    case "item/started":
    case "item/updated":
    case "item/completed": {
      const item = normalizeItem(p.item);
      if (item) upsertItem(b, item);
      return;
    }
    case "item/delta":
      appendDelta(b, p, at);
      return;
    case "turn/started": {
      const turnId = nonEmptyText(p.turnId);
      if (turnId !== null) turnStarted(b, turnId, at);
      return;
    }
    case "turn/completed": {
      const turnId = nonEmptyText(p.turnId);
      if (turnId !== null) turnCompleted(b, p, turnId, at);
      return;
    }
    case "turn/retryScheduled": {
      const turnId = nonEmptyText(p.turnId);
      if (turnId === null) return;
      const turn = writableTurn(b, turnId);
      turn.retry = {
        attempt: finiteNumber(p.attempt) ?? 1,
        maxAttempts: finiteNumber(p.maxAttempts) ?? 1,
        nextAttempt: finiteNumber(p.nextAttempt) ?? 2,
        reason: nonEmptyText(p.reason) ?? "",
        retryDelayMs: finiteNumber(p.retryDelayMs) ?? 0,
      };
      return;
    }
    case "turn/retracted": {
      const turnId = nonEmptyText(p.turnId);
      if (turnId === null) return;
      const turn = writableTurn(b, turnId);
      turn.retracted = true;
      return;
    }
    case "turn/unqueued": {
      const turnId = nonEmptyText(p.turnId);
      if (turnId === null) return;
      const turn = writableTurn(b, turnId);
      turn.terminal = "unqueued";
      removeEchoOfTurn(b, turnId);
      return;
    }
    case "approval/requested":
    case "approval/updated": {
      const id = nonEmptyText(p.approvalId);
      if (id === null || id in f.resolved) return;
      writableApprovals(b).approvals[id] = { ...f.approvals[id], ...p, approvalId: id };
      return;
    }
    case "approval/resolved": {
      const id = nonEmptyText(p.approvalId);
      if (id === null) return;
      writableApprovals(b);
      delete f.approvals[id];
      f.resolved[id] = {
        decision: nonEmptyText(p.decision) ?? "resolved",
        resolvedBy: nonEmptyText(p.resolvedBy) ?? "user",
      };
      return;
    }
    case "userInput/requested": {
      const id = nonEmptyText(p.userInputId);
      if (id === null || id in f.settled) return;
      writableUserInputs(b).userInputs[id] = p as typeof f.userInputs[string];
      return;
    }
    case "userInput/settled": {
      const id = nonEmptyText(p.userInputId);
      if (id === null) return;
      // The question's tool-call item, so that its card finds the answers however they are keyed.
      const itemId = nonEmptyText(p.itemId) ?? nonEmptyText(f.userInputs[id]?.itemId);
      writableUserInputs(b);
      delete f.userInputs[id];
      f.settled[id] = {
        outcome: nonEmptyText(p.outcome) ?? "answered",
        answers: Array.isArray(p.answers) ? p.answers : [],
        ...(itemId !== null ? { itemId } : {}),
      };
      return;
    }
    case "session/todoListChanged":
      f.meta.todoList = Array.isArray(p.items) ? p.items : [];
      return;
    case "session/branchChanged":
      f.meta.branch = nonEmptyText(p.branch);
      return;
    case "session/contextUsage":
      f.meta.contextUsage = contextUsageOf(p);
      return;
    case "session/tokenUsage":
      tokenUsage(b, p);
      return;
    case "session/modelChanged": {
      const modelId = nonEmptyText(p.modelId);
      if (modelId !== null) f.meta.modelId = modelId;
      return;
    }
    case "session/approvalModeChanged":
      if (isApprovalMode(p.mode)) f.meta.approvalMode = p.mode;
      return;
    case "session/goalChanged":
      goalChanged(b, p, at);
      return;
    case "session/started": {
      const session = asRecord(p.session);
      if (session) {
        const modelId = nonEmptyText(session.modelId);
        if (modelId !== null) f.meta.modelId = modelId;
        const mode = asRecord(session.approvalMode)?.mode;
        if (isApprovalMode(mode)) f.meta.approvalMode = mode;
      }
      f.closed = false;
      return;
    }
    case "session/closed":
      f.closed = true;
      f.activeTurnId = null;
      return;
    default:
      return;
  }
}

/**
 * The batch's events in order. One loop for both kinds of batch, so that a live batch runs the
 * same compiled reducer (with its helpers inlined) as a whole transcript does.
 */
function reduceAll(b: Batch, events: readonly MspEvent[]): void {
  for (let i = 0; i < events.length; i++) reduceEvent(b, events[i]);
}

/** Folds the events in order; with no events the same fold comes back. */
export function foldEvents(fold: ThreadFold, events: readonly MspEvent[]): ThreadFold {
  if (events.length === 0) return fold;
  const b = startBatch(fold);
  reduceAll(b, events);
  if (b.calls !== null) noteVersion(b.calls.proxy, b.callCount);
  noteChanges(fold, b);
  return b.fold;
}

/** The fold of `events` from an empty fold, built in place and versioned once at the end. */
function foldFresh(events: readonly MspEvent[]): ThreadFold {
  const b = startFreshBatch();
  reduceAll(b, events);
  return sealBatch(b);
}

// ---------------------------------------------------------------------------------------------
// Loaded transcripts

function keyedBy<T>(list: unknown, key: string): Record<string, T> {
  const out: Record<string, T> = {};
  if (!Array.isArray(list)) return out;
  for (const entry of list) {
    const r = asRecord(entry);
    const id = r ? nonEmptyText(r[key]) : null;
    if (r && id !== null) out[id] = r as T;
  }
  return out;
}

function tokenTotalsOf(value: unknown): TokenTotals | null {
  const raw = asRecord(value);
  if (!raw || finiteNumber(raw.totalTokens) === undefined) return null;
  return {
    promptTokens: finiteNumber(raw.promptTokens) ?? 0,
    outputTokens: finiteNumber(raw.outputTokens) ?? 0,
    totalTokens: finiteNumber(raw.totalTokens) ?? 0,
  };
}

/** The fold of a loaded transcript; echoes of the previous fold survive the reload. */
export function foldTranscript(transcript: Transcript, previous?: ThreadFold | null): ThreadFold {
  const events = Array.isArray(transcript.events) ? transcript.events : [];
  const folded = foldFresh(events);
  const pending = asRecord(transcript.pending) ?? {};
  const msp = asRecord(transcript.msp);
  const session = asRecord(transcript.session);
  const meta: FoldMeta = { ...folded.meta };
  if (meta.contextUsage === null) {
    const usage = msp ? asRecord(msp.contextUsage) : null;
    meta.contextUsage = usage && finiteNumber(usage.usedTokens) !== undefined ? contextUsageOf(usage) : null;
  }
  if (meta.tokenTotals === null) meta.tokenTotals = msp ? tokenTotalsOf(msp.tokenUsage) : null;
  if (meta.modelId === null) {
    meta.modelId = (msp ? nonEmptyText(msp.modelId) : null) ?? (session ? nonEmptyText(session.modelId) : null);
  }
  if (meta.approvalMode === null && msp) {
    const raw = msp.approvalMode;
    const mode = isApprovalMode(raw) ? raw : asRecord(raw)?.mode;
    meta.approvalMode = isApprovalMode(mode) ? mode : null;
  }
  return {
    ...folded,
    approvals: keyedBy(pending.approvals, "approvalId"),
    userInputs: keyedBy(pending.userInputs, "userInputId"),
    activeTurnId: msp ? nonEmptyText(msp.activeTurnId) : folded.activeTurnId,
    echoes: previous ? previous.echoes : [],
    meta,
    closed: false,
  };
}

/**
 * Events buffered while the transcript loaded, less those the transcript already holds: an event
 * whose sequence number is at or below the transcript's last one was recorded before the snapshot.
 */
export function eventsAfterTranscript(transcript: Transcript, buffered: readonly MspEvent[]): readonly MspEvent[] {
  const last = finiteNumber(transcript.lastSeq);
  if (last === undefined) return buffered;
  return buffered.filter((e) => !(typeof e.seq === "number" && e.seq <= last));
}

/** The loaded transcript with the events that arrived during the load folded on top. */
export function foldLoadedTranscript(
  transcript: Transcript,
  previous: ThreadFold | null | undefined,
  buffered: readonly MspEvent[],
): ThreadFold {
  return foldEvents(foldTranscript(transcript, previous), eventsAfterTranscript(transcript, buffered));
}

// ---------------------------------------------------------------------------------------------
// Echoes

let localSeq = 0;

/** A page-unique id for a local echo. */
export function localId(now: number = Date.now()): string {
  localSeq += 1;
  return `local-${now.toString(36)}-${localSeq}`;
}

export function addEcho(fold: ThreadFold, echo: Echo): ThreadFold {
  return { ...fold, echoes: [...fold.echoes, echo] };
}

export function dropEcho(fold: ThreadFold, id: string): ThreadFold {
  const index = fold.echoes.findIndex((e) => e.localId === id);
  if (index < 0) return fold;
  return { ...fold, echoes: fold.echoes.filter((_, i) => i !== index) };
}

/** Records the send reply on the echo, or removes it when the agent's copy already arrived. */
export function settleEcho(
  fold: ThreadFold,
  id: string,
  turnId: string | null,
  disposition: EchoDisposition | string | null,
): ThreadFold {
  const index = fold.echoes.findIndex((e) => e.localId === id);
  if (index < 0) return fold;
  const echo = fold.echoes[index];
  if (turnId && disposition !== "queued") {
    const text = collapseSpaces(echo.text);
    const arrived = fold.order.some((itemId) => {
      const item = fold.items[itemId];
      return (
        item !== undefined &&
        item.kind === "userMessage" &&
        (item.turnId === turnId || item.commandId === turnId) &&
        itemTexts(item).includes(text)
      );
    });
    if (arrived) return dropEcho(fold, id);
  }
  const next: Echo = { ...echo, turnId };
  if (disposition === "sending" || disposition === "queued" || disposition === "steered" || disposition === "started") {
    next.disposition = disposition;
  }
  const echoes = fold.echoes.slice();
  echoes[index] = next;
  return { ...fold, echoes };
}

/** A fresh echo for a message being sent. */
export function makeEcho(text: string, createdAt: number, attachments?: AttachmentPreview[]): Echo {
  const echo: Echo = { localId: localId(createdAt), text, turnId: null, disposition: "sending", createdAt };
  if (attachments && attachments.length > 0) echo.attachments = attachments;
  return echo;
}

// ---------------------------------------------------------------------------------------------
// Turn blocks

function isBlank(text: unknown): boolean {
  return typeof text !== "string" || text.trim() === "";
}

interface BlockPlan {
  key: string;
  turnId: string | null;
  ids: string[];
}

function blockKeyOf(item: ThreadItem): { key: string; turnId: string | null } {
  const turnId = typeof item.turnId === "string" && item.turnId ? item.turnId : null;
  return { key: turnId !== null ? `turn:${turnId}` : `item:${item.itemId}`, turnId };
}

function shown(item: ThreadItem | undefined): item is ThreadItem {
  return item !== undefined && !hiddenItemKinds.has(item.kind) && !(item.kind === "userMessage" && item.retracted === true);
}

function buildBlock(fold: ThreadFold, plan: BlockPlan): TurnBlock {
  const { key, turnId } = plan;
  const block: TurnBlock = {
    key,
    turnId,
    prompt: null,
    entries: [],
    images: [],
    final: null,
    info: turnId !== null ? fold.turns[turnId] ?? null : null,
    running: turnId !== null && fold.activeTurnId === turnId,
  };
  for (const id of plan.ids) {
    const item = fold.items[id];
    if (!shown(item)) continue;
    if (item.kind === "userMessage" && item.steered !== true && block.prompt === null) block.prompt = item;
    else if (item.kind === "generatedImage") block.images.push(item);
    else block.entries.push(item);
  }
  if (block.running || block.entries.length === 0) return block;
  let candidate = -1;
  for (let i = block.entries.length - 1; i >= 0; i--) {
    const e = block.entries[i];
    if (e.kind === "agentMessage" && e.phase === "final_answer" && !isBlank(e.text)) {
      candidate = i;
      break;
    }
  }
  if (candidate < 0) candidate = block.entries.length - 1;
  const c = block.entries[candidate];
  if (c.kind === "agentMessage" && !isBlank(c.text)) {
    block.final = c;
    block.entries.splice(candidate, 1);
  }
  return block;
}

/** The block plans of the fold: each shown item's id under its block, blocks in first-seen order. */
function planBlocks(fold: ThreadFold): { plans: BlockPlan[]; byKey: Map<string, BlockPlan>; keyOfItem: Map<string, string> } {
  const plans: BlockPlan[] = [];
  const byKey = new Map<string, BlockPlan>();
  const keyOfItem = new Map<string, string>();
  for (const id of fold.order) {
    const item = fold.items[id];
    if (!shown(item)) continue;
    const { key, turnId } = blockKeyOf(item);
    keyOfItem.set(id, key);
    let plan = byKey.get(key);
    if (plan === undefined) {
      plan = { key, turnId, ids: [] };
      byKey.set(key, plan);
      plans.push(plan);
    }
    plan.ids.push(id);
  }
  return { plans, byKey, keyOfItem };
}

/** Groups the items into display blocks, one per turn (or per item without a turn). */
export function groupTurnBlocks(fold: ThreadFold): TurnBlock[] {
  const { plans } = planBlocks(fold);
  return plans.map((plan) => buildBlock(fold, plan));
}

// Which items and turns a fold's last batch changed, and the fold it was made from. A view that
// grouped that earlier fold regroups only the blocks the batch changed. Only the newest link is
// kept, as the note of the newest version of the fold's items (which every fold of one live thread
// shares): once a fold has a successor, its own link back is gone, so the newest fold does not keep
// the thread's whole history alive (a view that regroups from further back groups afresh).
interface FoldChange {
  fold: ThreadFold;
  base: ThreadFold;
  /** Ids in first-seen order, possibly more than once. */
  items: readonly string[];
  turns: readonly string[];
}

function changeOf(fold: ThreadFold): FoldChange | undefined {
  const change = versionNote(fold.items) as FoldChange | undefined;
  return change !== undefined && change.fold === fold ? change : undefined;
}

function noteChanges(base: ThreadFold, b: Batch): void {
  // Lists, not sets: regrouping takes an id it meets again as one it knows.
  const items = b.wroteItems!;
  const turns = b.wroteTurns!;
  // A changed item changes its turn's block.
  let last: string | null = null;
  for (const id of items) {
    if (id === last) continue;
    last = id;
    const turnId = nonEmptyText(b.items[id]?.turnId);
    if (turnId !== null) turns.push(turnId);
  }
  if (base.activeTurnId !== null) turns.push(base.activeTurnId);
  if (b.fold.activeTurnId !== null) turns.push(b.fold.activeTurnId);
  // Kept with the newest version of the fold's items: the batch's own, else the one it started from.
  const w = b.itemWriter ?? b.itemsBefore;
  if (w !== undefined) w.note = { fold: b.fold, base, items, turns } satisfies FoldChange;
}

/** The turn blocks of a fold, regrouped from an earlier grouping where one is at hand. */
export interface TurnGrouping {
  readonly fold: ThreadFold;
  readonly blocks: TurnBlock[];
  readonly byKey: Map<string, BlockPlan>;
  readonly keyOfItem: Map<string, string>;
  readonly indexOfKey: Map<string, number>;
  /** Indices of the blocks rebuilt or added since the grouping it was regrouped from; null after a full grouping. */
  readonly changed: ReadonlySet<number> | null;
  /** The blocks of the grouping this one was regrouped from (what `changed` is counted against). */
  readonly from: readonly TurnBlock[] | null;
}

function fullGrouping(fold: ThreadFold): TurnGrouping {
  const { plans, byKey, keyOfItem } = planBlocks(fold);
  const indexOfKey = new Map(plans.map((p, i) => [p.key, i]));
  return { fold, blocks: plans.map((plan) => buildBlock(fold, plan)), byKey, keyOfItem, indexOfKey, changed: null, from: null };
}

/**
 * The grouping of `fold`. When `previous` grouped the fold this one was folded from, only the
 * blocks of the items and turns the last batch touched are rebuilt (blocks of other turns are the
 * previous objects), so the cost follows the batch, not the thread. The plans of `previous` are
 * taken over and must not be used again.
 */
export function regroupTurnBlocks(previous: TurnGrouping | null, fold: ThreadFold): TurnGrouping {
  if (previous !== null && previous.fold === fold) return previous;
  const change = changeOf(fold);
  if (previous === null || change === undefined || change.base !== previous.fold) return fullGrouping(fold);
  const { byKey, keyOfItem, indexOfKey } = previous;
  const blocks = previous.blocks.slice();
  const dirty = new Set<string>();
  for (const id of change.items) {
    const item = fold.items[id];
    const known = keyOfItem.get(id);
    if (!shown(item)) {
      // An item that stops being shown (a retracted prompt) leaves its block.
      if (known !== undefined) return fullGrouping(fold);
      continue;
    }
    const { key, turnId } = blockKeyOf(item);
    if (known !== undefined) {
      if (known !== key) return fullGrouping(fold);
      dirty.add(key);
      continue;
    }
    // A new item is the last in `order`, so it goes to the end of its block.
    keyOfItem.set(id, key);
    let plan = byKey.get(key);
    if (plan === undefined) {
      plan = { key, turnId, ids: [] };
      byKey.set(key, plan);
      indexOfKey.set(key, blocks.length);
      blocks.push(buildBlock(fold, plan));
    }
    plan.ids.push(id);
    dirty.add(key);
  }
  for (const turnId of change.turns) dirty.add(`turn:${turnId}`);
  const changed = new Set<number>();
  for (const key of dirty) {
    const index = indexOfKey.get(key);
    const plan = byKey.get(key);
    if (index !== undefined && plan !== undefined) {
      blocks[index] = buildBlock(fold, plan);
      changed.add(index);
    }
  }
  return { fold, blocks, byKey, keyOfItem, indexOfKey, changed, from: previous.blocks };
}
