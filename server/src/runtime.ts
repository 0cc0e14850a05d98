import { randomUUID } from "node:crypto";
import type { Db } from "./db.ts";
import type { SessionRow, SessionStore, SessionLive, ProviderId } from "./sessions.ts";
import { providerOfSession } from "./sessions.ts";
import { ApiError } from "./errors.ts";
import { isoOf } from "./time.ts";
import type { Logger } from "./log.ts";
import type { EventBus } from "./bus.ts";
import type { AgentDriver, AgentSessionInfo, AgentSink, AgentTurn, QuestionAnswer, TurnInput, TurnOutcome } from "./agents/types.ts";

type Json = Record<string, unknown>;

interface ActiveTurn {
  turnId: string;
  startedAt: number;
  firstTokenAt: number | null;
  handle: AgentTurn | null;
  interruptTimer: NodeJS.Timeout | null;
  // Items of this turn still in progress, with their kind and revision.
  openItems: Map<string, OpenItem>;
}

// An item still in progress, with what has streamed into it so far.
interface OpenItem {
  kind: string;
  revision: number;
  fields: Record<string, string>;
  summary: string[];
}

interface SessionState {
  active: ActiveTurn | null;
  queue: TurnInput[];
  approvals: Map<string, Json>;
  inputs: Map<string, Json>;
  totals: { promptTokens: number; outputTokens: number; totalTokens: number } | null;
  goal: SessionLive["goal"];
}

export interface SendRequest {
  text: string;
  displayText?: string;
  ifBusy?: "steer" | "queue";
  reasoningEffort?: TurnInput["reasoningEffort"];
  attachments: TurnInput["attachments"];
}

export interface SendResult {
  turnId: string;
  disposition: "started" | "queued" | "steered";
}

const collapse = (s: string) => s.replace(/\s+/g, " ").trim();
const FORCE_CANCEL_MS = 10_000;

// Runs the turns of every thread: one active turn per session and a queue behind it, the pending
// approvals and questions, and the live status the sidebar shows. Drivers report progress through
// a sink; everything becomes a recorded msp event of the session.
export class Runtime {
  private states = new Map<string, SessionState>();
  private drivers: Map<ProviderId, AgentDriver>;

  constructor(
    private db: Db,
    private sessions: SessionStore,
    drivers: AgentDriver[],
    private log: Logger,
  ) {
    this.drivers = new Map(drivers.map((d) => [d.id, d]));
    sessions.setLiveSource((row) => this.live(row));
  }

  driver(id: ProviderId): AgentDriver {
    const d = this.drivers.get(id);
    if (!d) throw new ApiError(400, "unknownProvider", `Unknown provider ${id}.`);
    return d;
  }

  private state(sessionId: string): SessionState {
    let s = this.states.get(sessionId);
    if (!s) {
      s = { active: null, queue: [], approvals: new Map(), inputs: new Map(), totals: null, goal: undefined };
      this.states.set(sessionId, s);
    }
    return s;
  }

  live(row: SessionRow): SessionLive {
    const s = this.states.get(row.session_id);
    const l: SessionLive = {
      pendingApprovals: s?.approvals.size ?? 0,
      pendingInputs: s?.inputs.size ?? 0,
      activeTurnId: s?.active?.turnId ?? null,
      turnStartedAt: s?.active ? isoOf(s.active.startedAt) : null,
      lastTerminal: row.last_terminal,
      lastError: row.last_error,
    };
    if (s?.goal) l.goal = s.goal;
    return l;
  }

  // After a restart: turns that were running when the process died are recorded as failed, their
  // open requests as expired, and turns that were queued behind them start again in order.
  recover(): void {
    const rows = this.db.all<SessionRow>("SELECT * FROM sessions WHERE active_turn_id IS NOT NULL");
    for (const row of rows) {
      const id = row.session_id;
      for (const method of ["approval", "userInput"] as const) {
        const key = method === "approval" ? "approvalId" : "userInputId";
        const open = this.db.all<{ rid: string }>(
          `SELECT DISTINCT json_extract(params, '$.${key}') AS rid FROM events r
           WHERE r.session_id = ? AND r.method = '${method}/requested' AND NOT EXISTS (
             SELECT 1 FROM events d WHERE d.session_id = r.session_id
               AND d.method = '${method === "approval" ? "approval/resolved" : "userInput/settled"}'
               AND json_extract(d.params, '$.${key}') = json_extract(r.params, '$.${key}'))`,
          id,
        );
        for (const { rid } of open) {
          if (typeof rid !== "string") continue;
          if (method === "approval") this.sessions.emit(id, "approval/resolved", { approvalId: rid, decision: "expired", resolvedBy: "system" });
          else this.sessions.emit(id, "userInput/settled", { userInputId: rid, outcome: "cancelled", answers: [] });
        }
      }
      this.closeOrphanedItems(id, row.active_turn_id!);
      const message = "The local server stopped while this turn was running.";
      this.sessions.emit(id, "turn/completed", {
        turnId: row.active_turn_id,
        terminal: "failed",
        error: { kind: "serverRestarted", message, retryable: true },
      });
      this.sessions.update(id, { activeTurnId: null, lastTerminal: "failed", lastError: message });
    }
    // The goals of the live statuses: the last goal change of each thread.
    const goals = this.db.all<{ session_id: string; params: string }>(
      `SELECT e.session_id, e.params FROM events e WHERE e.method = 'session/goalChanged' AND e.seq = (
         SELECT MAX(g.seq) FROM events g WHERE g.session_id = e.session_id AND g.method = 'session/goalChanged')`,
    );
    for (const { session_id, params } of goals) {
      const g = goalOf(JSON.parse(params) as Json);
      if (g) this.state(session_id).goal = g;
    }
    const queued = this.db.all<{ session_id: string }>("SELECT DISTINCT session_id FROM queued_turns");
    for (const { session_id } of queued) {
      const s = this.state(session_id);
      s.queue = this.db
        .all<{ input: string }>("SELECT input FROM queued_turns WHERE session_id = ? ORDER BY position", session_id)
        .map((r) => JSON.parse(r.input) as TurnInput);
      this.startNext(session_id);
    }
  }

  // Items a dead agent left running are ended as failed; their streamed pieces stay in the log
  // (the completion carries no text), so the client keeps what had arrived.
  private closeOrphanedItems(sessionId: string, turnId: string): void {
    const last = new Map<string, Json>();
    const rows = this.db.all<{ params: string }>(
      `SELECT params FROM events WHERE session_id = ? AND method IN ('item/started', 'item/updated', 'item/completed')
         AND json_extract(params, '$.item.turnId') = ? ORDER BY seq`,
      sessionId,
      turnId,
    );
    for (const r of rows) {
      const item = (JSON.parse(r.params) as { item: Json }).item;
      last.set(String(item.itemId), item);
    }
    const streamed = this.db.all<{ item_id: string; field: string | null }>(
      `SELECT item_id, MIN(json_extract(params, '$.field')) AS field FROM events
        WHERE session_id = ? AND method = 'item/delta' AND json_extract(params, '$.turnId') = ? GROUP BY item_id`,
      sessionId,
      turnId,
    );
    for (const d of streamed) {
      if (last.has(d.item_id)) continue;
      const field = d.field ?? "text";
      const kind = field === "output" ? "toolCall" : field.startsWith("summary") ? "reasoning" : "agentMessage";
      last.set(d.item_id, { itemId: d.item_id, kind, status: "inProgress", revision: 0 });
    }
    for (const item of last.values()) {
      if (item.status !== "inProgress") continue;
      const revision = (typeof item.revision === "number" ? item.revision : 1) + 1;
      this.sessions.emit(sessionId, "item/completed", { item: { itemId: item.itemId, kind: item.kind, turnId, status: "failed", revision } });
    }
  }

  send(sessionId: string, req: SendRequest): SendResult {
    this.sessions.require(sessionId);
    const s = this.state(sessionId);
    const turnId = randomUUID();
    const input: TurnInput = { turnId, text: req.text, attachments: req.attachments };
    if (req.displayText !== undefined) input.displayText = req.displayText;
    if (req.reasoningEffort !== undefined) input.reasoningEffort = req.reasoningEffort;
    if (!s.active) {
      this.begin(sessionId, input);
      return { turnId, disposition: "started" };
    }
    if (req.ifBusy === "steer" && s.active.handle && !s.active.interruptTimer) {
      const commandId = turnId;
      const activeId = s.active.turnId;
      if (s.active.handle.steer(input, commandId)) {
        this.sessions.emit(sessionId, "item/completed", { item: this.userItem(input, activeId, { steered: true, commandId }) });
        return { turnId: activeId, disposition: "steered" };
      }
    }
    this.enqueue(sessionId, s, input);
    return { turnId, disposition: "queued" };
  }

  private enqueue(sessionId: string, s: SessionState, input: TurnInput): void {
    this.db.tx(() => {
      const pos = this.db.get<{ p: number | null }>("SELECT MAX(position) AS p FROM queued_turns WHERE session_id = ?", sessionId);
      this.db.run(
        "INSERT INTO queued_turns(session_id, turn_id, position, input) VALUES(?, ?, ?, ?)",
        sessionId,
        input.turnId,
        (pos?.p ?? -1) + 1,
        JSON.stringify(input),
      );
    });
    s.queue.push(input);
  }

  unqueue(sessionId: string, turnId: string): void {
    this.sessions.require(sessionId);
    const s = this.state(sessionId);
    const i = s.queue.findIndex((q) => q.turnId === turnId);
    if (i < 0) throw new ApiError(409, "turnNotQueued", "That message is not waiting in the queue any more.");
    s.queue.splice(i, 1);
    this.db.run("DELETE FROM queued_turns WHERE session_id = ? AND turn_id = ?", sessionId, turnId);
    this.sessions.emit(sessionId, "turn/unqueued", { turnId });
  }

  interrupt(sessionId: string, turnId?: string): { interrupted: boolean } {
    this.sessions.require(sessionId);
    const s = this.state(sessionId);
    const a = s.active;
    if (!a || (turnId !== undefined && a.turnId !== turnId)) return { interrupted: false };
    a.handle?.interrupt();
    if (!a.interruptTimer) {
      // A driver that does not wind down in time is cut loose; the turn is recorded as stopped.
      a.interruptTimer = setTimeout(() => this.finish(sessionId, a.turnId, { terminal: "cancelled" }), FORCE_CANCEL_MS);
    }
    return { interrupted: true };
  }

  private userItem(input: TurnInput, turnId: string, extra: Json = {}): Json {
    const item: Json = {
      itemId: `user:${input.turnId}`,
      kind: "userMessage",
      status: "completed",
      revision: 1,
      turnId,
      text: input.text,
      recordedAt: new Date().toISOString(),
      ...extra,
    };
    if (input.displayText !== undefined) item.displayText = input.displayText;
    return item;
  }

  private begin(sessionId: string, input: TurnInput): void {
    const row = this.sessions.require(sessionId);
    const s = this.state(sessionId);
    const active: ActiveTurn = { turnId: input.turnId, startedAt: Date.now(), firstTokenAt: null, handle: null, interruptTimer: null, openItems: new Map() };
    s.active = active;
    const renames = row.title_source === "default" && !input.purpose;
    this.db.tx(() => {
      this.sessions.update(sessionId, { activeTurnId: input.turnId });
      if (renames) {
        const title = collapse(input.displayText ?? input.text).slice(0, 80) || "New thread";
        this.sessions.update(sessionId, { title, titleSource: "prompt" });
      }
    });
    this.sessions.emit(sessionId, "turn/started", { turnId: input.turnId });
    if (!input.purpose) this.sessions.emit(sessionId, "item/completed", { item: this.userItem(input, input.turnId) });
    if (renames) {
      this.sessions.notifyChanged();
      this.onFirstPrompt?.(sessionId, input.displayText ?? input.text);
    }
    const info = this.sessionInfo(this.sessions.require(sessionId), !input.purpose);
    let handle: AgentTurn;
    try {
      handle = this.driver(row.provider).startTurn(info, input, this.sink(sessionId, active));
    } catch (e) {
      this.log.error("driver failed to start a turn", { provider: row.provider, error: (e as Error).message });
      this.finish(sessionId, input.turnId, { terminal: "failed", error: { kind: "agentStartFailed", message: (e as Error).message, retryable: true } });
      return;
    }
    active.handle = handle;
    this.sessions.publishStatus(sessionId);
    handle.done.then(
      (o) => this.finish(sessionId, input.turnId, o),
      (e: unknown) => this.finish(sessionId, input.turnId, { terminal: "failed", error: { kind: "agentFailed", message: String(e), retryable: true } }),
    );
  }

  private finish(sessionId: string, turnId: string, outcome: TurnOutcome): void {
    const s = this.states.get(sessionId);
    if (!s?.active || s.active.turnId !== turnId) return;
    const a = s.active;
    if (a.interruptTimer) clearTimeout(a.interruptTimer);
    s.active = null;
    for (const id of [...s.approvals.keys()]) {
      this.sessions.emit(sessionId, "approval/resolved", { approvalId: id, decision: "cancelled", resolvedBy: "system" });
    }
    for (const id of [...s.inputs.keys()]) {
      this.sessions.emit(sessionId, "userInput/settled", { userInputId: id, outcome: "cancelled", answers: [] });
    }
    // Items the agent left running end with the turn.
    const status = outcome.terminal === "completed" ? "completed" : outcome.terminal === "cancelled" ? "cancelled" : "failed";
    for (const [itemId, it] of a.openItems) {
      const item: Json = { itemId, kind: it.kind, turnId, status, revision: it.revision + 1, ...it.fields };
      if (it.summary.length) item.summary = it.summary;
      this.sessions.emit(sessionId, "item/completed", { item });
    }
    s.approvals.clear();
    s.inputs.clear();
    const params: Json = { turnId, terminal: outcome.terminal, durationMs: Date.now() - a.startedAt };
    if (a.firstTokenAt !== null) params.timeToFirstTokenMs = a.firstTokenAt - a.startedAt;
    if (outcome.error) params.error = outcome.error;
    this.sessions.emit(sessionId, "turn/completed", params);
    // The Muse agent is the client's "host": tell it when that program failed to start or died.
    // A turn that ran after such a failure tells it that the program works again.
    if (providerOfSession(sessionId) === "muse") {
      const kind = outcome.error?.kind;
      const state = kind === "agentStartFailed" ? "failed" : kind === "agentExited" ? "exited" : null;
      if (state) {
        this.hostDown = true;
        this.bus?.publish({ type: "host", state, message: outcome.error!.message });
      } else if (this.hostDown && outcome.terminal === "completed") {
        this.hostDown = false;
        this.bus?.publish({ type: "host", state: "ready", message: "" });
      }
    }
    this.sessions.update(sessionId, {
      activeTurnId: null,
      lastTerminal: outcome.terminal,
      lastError: outcome.terminal === "failed" ? (outcome.error?.message ?? "The turn failed.") : null,
    });
    this.sessions.publishStatus(sessionId);
    this.startNext(sessionId);
  }

  private startNext(sessionId: string): void {
    const s = this.state(sessionId);
    if (s.active) return;
    const next = s.queue.shift();
    if (!next) return;
    this.db.run("DELETE FROM queued_turns WHERE session_id = ? AND turn_id = ?", sessionId, next.turnId);
    if (!this.sessions.row(sessionId)) return;
    this.begin(sessionId, next);
  }

  private sink(sessionId: string, turn: ActiveTurn): AgentSink {
    const current = () => this.states.get(sessionId)?.active === turn;
    return {
      emit: (method, params) => {
        if (!current()) return; // late output of a finished turn
        try {
          this.fromAgent(sessionId, turn, method, params);
        } catch (e) {
          this.log.warn("dropped an agent notification", { method, error: (e as Error).message });
        }
      },
      allowance: (reading) => {
        const provider = providerOfSession(sessionId);
        const d = this.drivers.get(provider) as { allowance?: Json } | undefined;
        if (d) d.allowance = { ...reading, observedAtMs: Date.now() };
        this.onAllowance?.(provider, { ...reading, observedAtMs: Date.now() });
      },
    };
  }

  onAllowance: ((provider: ProviderId, reading: Json) => void) | undefined;
  bus: EventBus | undefined;
  /** The Muse program failed to start or died, and no turn has completed since. */
  private hostDown = false;
  onFirstPrompt: ((sessionId: string, prompt: string) => void) | undefined;

  private fromAgent(sessionId: string, turn: ActiveTurn, method: string, params: Json): void {
    const s = this.state(sessionId);
    const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);
    switch (method) {
      case "turn/started":
      case "turn/completed":
      case "turn/unqueued":
        return; // turns are announced by the runtime
      case "turn/retryScheduled":
      case "turn/retracted":
        params = { ...params, turnId: turn.turnId };
        break;
      case "item/delta": {
        if (turn.firstTokenAt === null && text(params.delta) && params.field !== "output") turn.firstTokenAt = Date.now();
        const id = text(params.itemId);
        const delta = typeof params.delta === "string" ? params.delta : "";
        if (id) {
          const field = typeof params.field === "string" ? params.field : "text";
          let open = turn.openItems.get(id);
          if (!open) {
            const kind = field === "output" ? "toolCall" : field.startsWith("summary") ? "reasoning" : "agentMessage";
            open = { kind, revision: 0, fields: {}, summary: [] };
            turn.openItems.set(id, open);
          }
          const m = /^summary\.(\d+)$/.exec(field);
          if (m) {
            const n = Number(m[1]);
            while (open.summary.length <= n) open.summary.push("");
            open.summary[n] += delta;
          } else if (!field.startsWith("summary")) {
            const key = field === "output" ? "visibleOutput" : field;
            open.fields[key] = (open.fields[key] ?? "") + delta;
          }
        }
        break;
      }
      case "item/started":
      case "item/updated":
      case "item/completed": {
        const item = params.item as Json | undefined;
        if (!item || !text(item.itemId) || !text(item.kind)) return;
        if (item.turnId === undefined) params = { ...params, item: { ...item, turnId: turn.turnId } };
        const revision = typeof item.revision === "number" ? item.revision : 1;
        if (method !== "item/completed" && item.status === "inProgress") {
          const prev = turn.openItems.get(item.itemId as string);
          const fields: Record<string, string> = { ...(prev?.fields ?? {}) };
          for (const k of ["text", "visibleOutput"]) if (typeof item[k] === "string" && item[k] !== "") fields[k] = item[k] as string;
          const summary = Array.isArray(item.summary) && item.summary.length ? (item.summary as unknown[]).map(String) : (prev?.summary ?? []);
          turn.openItems.set(item.itemId as string, { kind: item.kind as string, revision, fields, summary });
        } else turn.openItems.delete(item.itemId as string);
        break;
      }
      case "approval/requested": {
        const id = text(params.approvalId);
        if (!id) return;
        params = { ...params, sessionId };
        s.approvals.set(id, { ...(s.approvals.get(id) ?? {}), ...params });
        this.sessions.emit(sessionId, method, params);
        this.sessions.publishStatus(sessionId);
        this.autoDecide(sessionId, id);
        return;
      }
      case "approval/updated": {
        const id = text(params.approvalId);
        if (!id || !s.approvals.has(id)) return;
        params = { ...params, sessionId };
        s.approvals.set(id, { ...s.approvals.get(id)!, ...params });
        break;
      }
      case "approval/resolved": {
        const id = text(params.approvalId);
        if (!id || !s.approvals.delete(id)) return;
        this.sessions.emit(sessionId, method, params);
        this.sessions.publishStatus(sessionId);
        return;
      }
      case "userInput/requested": {
        // The question's id is its tool call's item id, so that the card finds its answers.
        const id = text(params.userInputId) ?? text(params.itemId);
        if (!id) return;
        params = { ...params, userInputId: id, sessionId };
        s.inputs.set(id, params);
        this.sessions.emit(sessionId, method, params);
        this.sessions.publishStatus(sessionId);
        return;
      }
      case "userInput/settled": {
        const id = text(params.userInputId);
        if (!id || !s.inputs.delete(id)) return;
        this.sessions.emit(sessionId, method, params);
        this.sessions.publishStatus(sessionId);
        return;
      }
      case "session/tokenUsage": {
        if (!params.cumulative || typeof params.cumulative !== "object") {
          const t = this.totals(sessionId);
          const usage = (params.usage ?? {}) as Json;
          const prompt = Number(params.promptTokens ?? usage.inputTokens ?? 0) || 0;
          const output = Number(usage.outputTokens ?? 0) || 0;
          t.promptTokens += prompt;
          t.outputTokens += output;
          t.totalTokens += prompt + output;
          params = { ...params, cumulative: { ...t } };
        } else {
          const c = params.cumulative as Json;
          s.totals = { promptTokens: Number(c.promptTokens) || 0, outputTokens: Number(c.outputTokens) || 0, totalTokens: Number(c.totalTokens) || 0 };
        }
        if (params.turnId === undefined) params = { ...params, turnId: turn.turnId };
        break;
      }
      case "session/modelChanged": {
        const m = text(params.modelId);
        if (m) this.sessions.update(sessionId, { modelId: m });
        break;
      }
      case "session/goalChanged":
        this.goalChanged(sessionId, params);
        return;
    }
    this.sessions.emit(sessionId, method, params);
  }

  // Records a goal change (from the agent, or from a goal action of the user) and updates the
  // thread's live status.
  goalChanged(sessionId: string, params: Json): void {
    const s = this.state(sessionId);
    const g = goalOf(params);
    if (g) s.goal = g;
    else if (params.goal === null) s.goal = undefined;
    this.sessions.emit(sessionId, "session/goalChanged", params);
    this.sessions.publishStatus(sessionId);
  }

  // Starts a turn for a control of the thread (compact, goal, subagent, workflow), or queues it
  // behind the running one. It carries no user message.
  sendPurpose(sessionId: string, purpose: Json, text: string): SendResult {
    this.sessions.require(sessionId);
    const s = this.state(sessionId);
    const input: TurnInput = { turnId: randomUUID(), text, attachments: [], purpose };
    if (!s.active) {
      this.begin(sessionId, input);
      return { turnId: input.turnId, disposition: "started" };
    }
    this.enqueue(sessionId, s, input);
    return { turnId: input.turnId, disposition: "queued" };
  }

  // Hands a control to the running turn's agent; false when no turn runs or it takes none.
  control(sessionId: string, msg: Json): boolean {
    const handle = this.states.get(sessionId)?.active?.handle;
    return handle?.control ? handle.control(msg) : false;
  }

  private totals(sessionId: string): { promptTokens: number; outputTokens: number; totalTokens: number } {
    const s = this.state(sessionId);
    if (!s.totals) {
      const row = this.db.get<{ c: string | null }>(
        "SELECT json_extract(params, '$.cumulative') AS c FROM events WHERE session_id = ? AND method = 'session/tokenUsage' ORDER BY seq DESC LIMIT 1",
        sessionId,
      );
      const c = row?.c ? (JSON.parse(row.c) as Json) : {};
      s.totals = { promptTokens: Number(c.promptTokens) || 0, outputTokens: Number(c.outputTokens) || 0, totalTokens: Number(c.totalTokens) || 0 };
    }
    return s.totals;
  }

  // "allowAll" threads take the plain allow choice at once (never one that adds a rule).
  private autoDecide(sessionId: string, approvalId: string): void {
    const row = this.sessions.row(sessionId);
    if (row?.approval_mode !== "allowAll") return;
    const req = this.state(sessionId).approvals.get(approvalId);
    const choices = Array.isArray(req?.availableChoices) ? (req.availableChoices as Json[]) : [];
    const choice = choices.find((c) => c.decision === "approved" && !c.rulePreview && typeof c.choiceId === "string");
    if (!choice) return;
    this.resolveApproval(sessionId, approvalId, choice, null, "mode");
  }

  decide(sessionId: string, d: { approvalId: string; requirementId?: string; choiceId: string; feedback: string | null }): void {
    this.sessions.require(sessionId);
    const s = this.state(sessionId);
    const req = s.approvals.get(d.approvalId);
    if (!req) {
      if (this.wasRecorded(sessionId, "approval/resolved", "approvalId", d.approvalId)) {
        throw new ApiError(409, "approvalAlreadyResolved", "That request was already answered.");
      }
      throw new ApiError(404, "approvalNotFound", "That approval request is not pending.");
    }
    const current = typeof req.currentRequirementId === "string" ? req.currentRequirementId : undefined;
    if (d.requirementId !== undefined && current !== undefined && d.requirementId !== current) {
      throw new ApiError(409, "approvalRequirementStale", "The request changed before your answer arrived.");
    }
    const choices = Array.isArray(req.availableChoices) ? (req.availableChoices as Json[]) : [];
    const choice = choices.find((c) => c.choiceId === d.choiceId);
    if (!choice) throw new ApiError(400, "invalidChoice", "That choice is not offered for this request.");
    if (d.feedback !== null && choice.acceptsFeedback !== true && d.feedback.trim() !== "") {
      throw new ApiError(400, "feedbackNotAccepted", "That choice does not take feedback.");
    }
    this.resolveApproval(sessionId, d.approvalId, choice, d.feedback, "user");
  }

  private resolveApproval(sessionId: string, approvalId: string, choice: Json, feedback: string | null, by: string): void {
    const s = this.state(sessionId);
    s.approvals.delete(approvalId);
    const decision = typeof choice.decision === "string" ? choice.decision : "denied";
    s.active?.handle?.decideApproval({ approvalId, choiceId: String(choice.choiceId), decision, feedback });
    this.sessions.emit(sessionId, "approval/resolved", { approvalId, decision, resolvedBy: by, choiceId: choice.choiceId });
    this.sessions.publishStatus(sessionId);
  }

  settleInput(
    sessionId: string,
    userInputId: string,
    outcome: "answered" | "cancelled" | "clarified",
    answers: QuestionAnswer[],
    content?: string,
  ): void {
    this.sessions.require(sessionId);
    const s = this.state(sessionId);
    const req = s.inputs.get(userInputId);
    if (!req) {
      if (this.wasRecorded(sessionId, "userInput/settled", "userInputId", userInputId)) {
        throw new ApiError(409, "userInputAlreadySettled", "That question was already answered.");
      }
      throw new ApiError(404, "userInputNotFound", "That question is not pending.");
    }
    if (outcome === "answered") checkAnswers(req, answers);
    s.inputs.delete(userInputId);
    const d: Parameters<AgentTurn["answerUserInput"]>[0] = { userInputId, outcome, answers };
    if (content !== undefined) d.content = content;
    s.active?.handle?.answerUserInput(d);
    this.sessions.emit(sessionId, "userInput/settled", { userInputId, outcome, answers });
    this.sessions.publishStatus(sessionId);
  }

  private wasRecorded(sessionId: string, method: string, key: string, id: string): boolean {
    return !!this.db.get(
      `SELECT 1 FROM events WHERE session_id = ? AND method = ? AND json_extract(params, '$.${key}') = ? LIMIT 1`,
      sessionId,
      method,
      id,
    );
  }

  pending(sessionId: string): { approvals: Json[]; userInputs: Json[] } {
    const s = this.states.get(sessionId);
    return { approvals: s ? [...s.approvals.values()] : [], userInputs: s ? [...s.inputs.values()] : [] };
  }

  mspState(row: SessionRow): Json {
    const last = (method: string) => {
      const r = this.db.get<{ params: string }>(
        "SELECT params FROM events WHERE session_id = ? AND method = ? ORDER BY seq DESC LIMIT 1",
        row.session_id,
        method,
      );
      return r ? (JSON.parse(r.params) as Json) : null;
    };
    const ctxUsage = last("session/contextUsage");
    const t = this.totals(row.session_id);
    return {
      activeTurnId: this.states.get(row.session_id)?.active?.turnId ?? null,
      contextUsage: ctxUsage && typeof ctxUsage.usedTokens === "number" ? ctxUsage : null,
      tokenUsage: t.totalTokens > 0 ? { ...t } : null,
      modelId: row.model_id,
      approvalMode: row.approval_mode,
    };
  }

  // Whether the session's live status differs from the idle one made of its row.
  hasLiveState(sessionId: string): boolean {
    const s = this.states.get(sessionId);
    return !!s && (s.active !== null || s.approvals.size > 0 || s.inputs.size > 0 || s.goal !== undefined);
  }

  isBusy(sessionId: string): boolean {
    return !!this.states.get(sessionId)?.active;
  }

  // The conversation so far, for providers that need it replayed: the user's messages and the
  // agent's replies, in order.
  history(sessionId: string): AgentSessionInfo["history"] {
    const rows = this.db.all<{ params: string }>(
      "SELECT params FROM events WHERE session_id = ? AND method = 'item/completed' ORDER BY seq",
      sessionId,
    );
    const out: AgentSessionInfo["history"] = [];
    for (const r of rows) {
      const item = (JSON.parse(r.params) as { item?: Json }).item;
      if (!item || typeof item.text !== "string" || item.text === "" || item.retracted === true) continue;
      if (item.kind === "userMessage") out.push({ role: "user", text: item.text });
      else if (item.kind === "agentMessage") out.push({ role: "assistant", text: item.text });
    }
    return out;
  }

  private sessionInfo(row: SessionRow, hasMessage = true): AgentSessionInfo {
    const history = this.history(row.session_id);
    if (hasMessage) history.pop(); // the message of this very turn, which the driver gets as its input
    return {
      sessionId: row.session_id,
      provider: row.provider,
      cwd: row.cwd,
      mode: row.mode,
      modelId: row.model_id,
      approvalMode: row.approval_mode,
      effort: row.effort,
      history,
    };
  }
}

// Answers must name questions of the request, each with exactly one form of answer, and selected
// labels must be offered options within the selection limits.
function checkAnswers(req: Json, answers: QuestionAnswer[]): void {
  const questions = Array.isArray(req.questions) ? (req.questions as Json[]) : [];
  const byId = new Map(questions.map((q) => [String(q.id), q]));
  const seen = new Set<string>();
  for (const a of answers) {
    const q = byId.get(a.questionId);
    if (!q) throw new ApiError(400, "invalidAnswer", `No question ${a.questionId} in this request.`);
    if (seen.has(a.questionId)) throw new ApiError(400, "invalidAnswer", `Question ${a.questionId} is answered twice.`);
    seen.add(a.questionId);
    const forms = [a.freeText !== undefined, a.selectedLabels !== undefined, a.selectedLabel !== undefined].filter(Boolean).length;
    if (forms !== 1) throw new ApiError(400, "invalidAnswer", "Each answer needs exactly one of freeText, selectedLabels or selectedLabel.");
    const labels = a.selectedLabels ?? (a.selectedLabel !== undefined ? [a.selectedLabel] : null);
    if (labels) {
      const options = new Set((Array.isArray(q.options) ? (q.options as Json[]) : []).map((o) => o.label));
      if (labels.some((l) => !options.has(l))) throw new ApiError(400, "invalidAnswer", "An answer selects an option that is not offered.");
      const sel = (q.selection ?? {}) as Json;
      const min = typeof sel.minSelections === "number" ? sel.minSelections : 0;
      const max = typeof sel.maxSelections === "number" ? sel.maxSelections : sel.mode === "multiple" ? Infinity : 1;
      if (labels.length < min || labels.length > max) throw new ApiError(400, "invalidAnswer", "The number of selected options is outside the allowed range.");
    }
  }
}

// The goal a goal change sets, or null when it clears it or carries none.
function goalOf(params: Json): SessionLive["goal"] | null {
  const g = params.goal as Json | null | undefined;
  if (!g || typeof g !== "object" || typeof g.objective !== "string" || g.objective === "") return null;
  return { status: typeof g.status === "string" && g.status !== "" ? g.status : "active", objective: g.objective, percentComplete: Number(g.percentComplete) || 0 };
}
