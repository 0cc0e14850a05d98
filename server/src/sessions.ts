import { randomUUID } from "node:crypto";
import type { Db } from "./db.ts";
import type { EventBus } from "./bus.ts";
import { ApiError } from "./errors.ts";
import { nowIso } from "./time.ts";

export const PROVIDER_IDS = ["codex", "muse", "antigravity", "quorvex", "openrouter"] as const;
export type ProviderId = (typeof PROVIDER_IDS)[number];
export const APPROVAL_MODES = ["onRequest", "promptUnmatched", "denyUnmatched", "allowAll"] as const;
export type ApprovalMode = (typeof APPROVAL_MODES)[number];
export const EFFORTS = ["none", "minimal", "low", "medium", "high", "xhigh", "max"] as const;
export type Effort = (typeof EFFORTS)[number];
export type SessionMode = "project" | "chat" | "image";

export interface SessionLive {
  pendingApprovals: number;
  pendingInputs: number;
  activeTurnId: string | null;
  turnStartedAt: string | null;
  lastTerminal: string | null;
  lastError: string | null;
  goal?: { status: string; objective: string; percentComplete: number };
}

export interface Session {
  sessionId: string;
  cwd: string | null;
  title: string;
  titleSource: string;
  mode: SessionMode;
  modelId: string | null;
  createdAt: string;
  activityAt: string;
  settled: boolean;
  settledAt: string | null;
  unsettledAt: string | null;
  archived: boolean;
  live: SessionLive;
}

export interface SessionRow {
  session_id: string;
  provider: ProviderId;
  cwd: string | null;
  title: string;
  title_source: string;
  mode: SessionMode;
  model_id: string | null;
  approval_mode: ApprovalMode;
  effort: Effort | null;
  created_at: string;
  activity_at: string;
  settled: number;
  settled_at: string | null;
  unsettled_at: string | null;
  archived: number;
  last_seq: number;
  last_terminal: string | null;
  last_error: string | null;
  active_turn_id: string | null;
}

export interface StoredEvent {
  seq: number;
  method: string;
  params: Record<string, unknown>;
  at: number;
}

// A non-Muse session id starts with its provider id and a colon; a Muse id has no prefix.
export function newSessionId(provider: ProviderId): string {
  const id = randomUUID();
  return provider === "muse" ? id : `${provider}:${id}`;
}

export function providerOfSession(id: string): ProviderId {
  for (const p of PROVIDER_IDS) if (p !== "muse" && id.startsWith(p + ":")) return p;
  return "muse";
}

const bool = (col: string) => `json(CASE ${col} WHEN 1 THEN 'true' ELSE 'false' END)`;
const SESSION_JSON = `json_object('sessionId', session_id, 'cwd', cwd, 'title', title, 'titleSource', title_source,
  'mode', mode, 'modelId', model_id, 'createdAt', created_at, 'activityAt', activity_at, 'settled', ${bool("settled")},
  'settledAt', settled_at, 'unsettledAt', unsettled_at, 'archived', ${bool("archived")},
  'live', json_object('pendingApprovals', 0, 'pendingInputs', 0, 'activeTurnId', NULL, 'turnStartedAt', NULL,
    'lastTerminal', last_terminal, 'lastError', last_error))`;

// The columns SESSION_JSON reads: a change of any of them changes the list.
const LISTED_COLUMNS = [
  "session_id", "cwd", "title", "title_source", "mode", "model_id", "created_at", "activity_at",
  "settled", "settled_at", "unsettled_at", "archived", "last_terminal", "last_error",
];

export const TRANSCRIPT_LIMIT = Number(process.env.OSTRAVINE_TRANSCRIPT_LIMIT) > 0 ? Number(process.env.OSTRAVINE_TRANSCRIPT_LIMIT) : 20_000;

// Methods that mark activity on a thread (its sort order and unread state).
const ACTIVITY = new Set(["turn/started", "turn/completed", "approval/requested", "userInput/requested"]);

export type LiveSource = (row: SessionRow) => SessionLive;

export class SessionStore {
  private liveSource: LiveSource = (row) => ({
    pendingApprovals: 0,
    pendingInputs: 0,
    activeTurnId: null,
    turnStartedAt: null,
    lastTerminal: row.last_terminal,
    lastError: row.last_error,
  });

  // The list replies kept ready between changes (by archived flag), with the list version they
  // were made at. Triggers bump the version on every change of a listed column, whoever makes it.
  private listVersion = 0;
  private lists = new Map<boolean, { version: number; rows: { id: string; j: string }[]; body: Buffer }>();

  constructor(
    private db: Db,
    private bus: EventBus,
  ) {
    db.raw.function("ostravine_sessions_changed", () => {
      this.listVersion++;
      return null;
    });
    const changed = LISTED_COLUMNS.map((c) => `OLD.${c} IS NOT NEW.${c}`).join(" OR ");
    db.raw.exec(`
      CREATE TEMP TRIGGER sessions_list_insert AFTER INSERT ON main.sessions BEGIN SELECT ostravine_sessions_changed(); END;
      CREATE TEMP TRIGGER sessions_list_delete AFTER DELETE ON main.sessions BEGIN SELECT ostravine_sessions_changed(); END;
      CREATE TEMP TRIGGER sessions_list_update AFTER UPDATE ON main.sessions WHEN ${changed} BEGIN SELECT ostravine_sessions_changed(); END;
    `);
  }

  setLiveSource(fn: LiveSource): void {
    this.liveSource = fn;
  }

  create(opts: {
    provider: ProviderId;
    cwd: string | null;
    mode: SessionMode;
    modelId: string | null;
    approvalMode: ApprovalMode;
    effort?: Effort | null;
    title?: string;
  }): Session {
    const id = newSessionId(opts.provider);
    const now = nowIso();
    this.db.run(
      `INSERT INTO sessions(session_id, provider, cwd, title, title_source, mode, model_id, approval_mode, effort,
         created_at, activity_at) VALUES(?, ?, ?, ?, 'default', ?, ?, ?, ?, ?, ?)`,
      id,
      opts.provider,
      opts.cwd,
      opts.title ?? "New thread",
      opts.mode,
      opts.modelId,
      opts.approvalMode,
      opts.effort ?? null,
      now,
      now,
    );
    this.bus.publish({ type: "sessions-changed" });
    return this.session(id)!;
  }

  row(id: string): SessionRow | undefined {
    return this.db.get<SessionRow>("SELECT * FROM sessions WHERE session_id = ?", id);
  }

  require(id: string): SessionRow {
    const row = this.row(id);
    if (!row) throw new ApiError(404, "sessionNotFound", "That thread does not exist.");
    return row;
  }

  session(id: string): Session | undefined {
    const row = this.row(id);
    return row ? this.toSession(row) : undefined;
  }

  toSession(row: SessionRow): Session {
    return {
      sessionId: row.session_id,
      cwd: row.cwd,
      title: row.title,
      titleSource: row.title_source,
      mode: row.mode,
      modelId: row.model_id,
      createdAt: row.created_at,
      activityAt: row.activity_at,
      settled: row.settled === 1,
      settledAt: row.settled_at,
      unsettledAt: row.unsettled_at,
      archived: row.archived === 1,
      live: this.liveSource(row),
    };
  }

  list(archived: boolean): Session[] {
    return this.db
      .all<SessionRow>("SELECT * FROM sessions WHERE archived = ? ORDER BY activity_at DESC", archived ? 1 : 0)
      .map((r) => this.toSession(r));
  }

  // The list as JSON ({"sessions":[...]}), built by SQLite for the many idle sessions and kept
  // until a session changes; only sessions with live state of their own are made into objects
  // for each reply. Same shape as list().
  listJson(archived: boolean, hasLiveState: (id: string) => boolean): Buffer {
    let kept = this.lists.get(archived);
    if (!kept || kept.version !== this.listVersion) {
      const version = this.listVersion;
      const rows = this.db.all<{ id: string; j: string }>(
        `SELECT session_id AS id, ${SESSION_JSON} AS j FROM sessions WHERE archived = ? ORDER BY activity_at DESC`,
        archived ? 1 : 0,
      );
      kept = { version, rows, body: Buffer.from(`{"sessions":[${rows.map((r) => r.j).join(",")}]}`) };
      this.lists.set(archived, kept);
    }
    if (!kept.rows.some((r) => hasLiveState(r.id))) return kept.body;
    const parts = kept.rows.map((r) => {
      if (!hasLiveState(r.id)) return r.j;
      const row = this.row(r.id);
      return row ? JSON.stringify(this.toSession(row)) : r.j;
    });
    return Buffer.from(`{"sessions":[${parts.join(",")}]}`);
  }

  // Column updates; unknown ids are a 404.
  update(
    id: string,
    patch: Partial<{
      title: string;
      titleSource: string;
      archived: boolean;
      settled: boolean;
      modelId: string | null;
      approvalMode: ApprovalMode;
      effort: Effort | null;
      lastTerminal: string | null;
      lastError: string | null;
      activeTurnId: string | null;
    }>,
  ): Session {
    return this.db.tx(() => {
      const row = this.require(id);
      const sets: string[] = [];
      const vals: (string | number | null)[] = [];
      const set = (col: string, v: string | number | null) => {
        sets.push(`${col} = ?`);
        vals.push(v);
      };
      if (patch.title !== undefined) set("title", patch.title);
      if (patch.titleSource !== undefined) set("title_source", patch.titleSource);
      if (patch.archived !== undefined) set("archived", patch.archived ? 1 : 0);
      if (patch.settled !== undefined && patch.settled !== (row.settled === 1)) {
        set("settled", patch.settled ? 1 : 0);
        set(patch.settled ? "settled_at" : "unsettled_at", nowIso());
      }
      if (patch.modelId !== undefined) set("model_id", patch.modelId);
      if (patch.approvalMode !== undefined) set("approval_mode", patch.approvalMode);
      if (patch.effort !== undefined) set("effort", patch.effort);
      if (patch.lastTerminal !== undefined) set("last_terminal", patch.lastTerminal);
      if (patch.lastError !== undefined) set("last_error", patch.lastError);
      if (patch.activeTurnId !== undefined) set("active_turn_id", patch.activeTurnId);
      if (sets.length) this.db.run(`UPDATE sessions SET ${sets.join(", ")} WHERE session_id = ?`, ...vals, id);
      return this.session(id)!;
    });
  }

  // Records one agent notification of a session and publishes it on the stream with the session's
  // next sequence number. Committed before it is published, so a stream reader never sees an event
  // that a crash could take back.
  // Rewrites applied to every notification before it is stored (e.g. keeping long tool output
  // out of the transcript).
  readonly transforms: ((sessionId: string, method: string, params: Record<string, unknown>) => Record<string, unknown>)[] = [];

  emit(id: string, method: string, params: Record<string, unknown>, at = Date.now()): number {
    for (const t of this.transforms) params = t(id, method, params);
    const seq = this.db.tx(() => {
      const row = this.db.get<{ last_seq: number }>("SELECT last_seq FROM sessions WHERE session_id = ?", id);
      if (!row) throw new ApiError(404, "sessionNotFound", "That thread does not exist.");
      const next = row.last_seq + 1;
      const itemId = itemIdOf(method, params);
      this.db.run(
        "INSERT INTO events(session_id, seq, method, params, at, item_id) VALUES(?, ?, ?, ?, ?, ?)",
        id,
        next,
        method,
        JSON.stringify(params),
        at,
        itemId,
      );
      if (ACTIVITY.has(method)) {
        this.db.run("UPDATE sessions SET last_seq = ?, activity_at = ? WHERE session_id = ?", next, nowIso(), id);
      } else {
        this.db.run("UPDATE sessions SET last_seq = ? WHERE session_id = ?", next, id);
      }
      // Once an item is complete its full text is in the completion: the streamed pieces are no
      // longer needed to rebuild the transcript.
      if (method === "item/completed" && itemId !== null) this.dropCoveredDeltas(id, itemId, params.item as Record<string, unknown>);
      return next;
    });
    this.bus.publish({ type: "msp", sessionId: id, method, params, at, seq });
    return seq;
  }

  // Deletes the streamed pieces of a completed item when the completion carries every field they
  // built (a completion may leave a field out, and the client then keeps the streamed text).
  private dropCoveredDeltas(id: string, itemId: string, item: Record<string, unknown>): void {
    const fields = this.db.all<{ f: string | null }>(
      "SELECT DISTINCT json_extract(params, '$.field') AS f FROM events WHERE session_id = ? AND item_id = ? AND method = 'item/delta'",
      id,
      itemId,
    );
    if (fields.length === 0) return;
    const filled = (v: unknown) => typeof v === "string" && v !== "";
    const covered = fields.every(({ f }) => {
      const field = f ?? "text";
      if (field === "output") return filled(item.visibleOutput);
      const m = /^summary\.(\d+)$/.exec(field);
      if (m) return Array.isArray(item.summary) && filled(item.summary[Number(m[1])]);
      return filled(item[field]);
    });
    if (covered) {
      this.db.run("DELETE FROM events WHERE session_id = ? AND item_id = ? AND method = 'item/delta'", id, itemId);
    }
  }

  // The recorded events of a session. A very long thread sends only its latest events, starting at
  // a turn's start so that no turn is cut in half, with truncated set.
  events(id: string, limit = TRANSCRIPT_LIMIT): { events: StoredEvent[]; lastSeq: number; truncated: boolean } {
    return this.db.tx(() => {
      const row = this.require(id);
      let rows = this.db.all<{ seq: number; method: string; params: string; at: number }>(
        "SELECT seq, method, params, at FROM events WHERE session_id = ? ORDER BY seq DESC LIMIT ?",
        id,
        limit + 1,
      );
      const truncated = rows.length > limit;
      rows.reverse();
      if (truncated) {
        rows = rows.slice(1);
        const start = rows.findIndex((r) => r.method === "turn/started");
        if (start > 0) rows = rows.slice(start);
      }
      return {
        events: rows.map((r) => ({ seq: r.seq, method: r.method, params: JSON.parse(r.params), at: r.at })),
        lastSeq: row.last_seq,
        truncated,
      };
    });
  }

  notifyChanged(): void {
    this.bus.publish({ type: "sessions-changed" });
  }

  publishStatus(id: string): void {
    const row = this.row(id);
    if (row) this.bus.publish({ type: "session-status", sessionId: id, live: this.liveSource(row) });
  }
}

function itemIdOf(method: string, params: Record<string, unknown>): string | null {
  if (method === "item/delta") return typeof params.itemId === "string" ? params.itemId : null;
  if (method.startsWith("item/")) {
    const item = params.item as { itemId?: unknown } | undefined;
    return item && typeof item.itemId === "string" ? item.itemId : null;
  }
  return null;
}
