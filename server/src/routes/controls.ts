import { randomUUID } from "node:crypto";
import type { RouteModule, ServerContext } from "../context.ts";
import { ApiError } from "../errors.ts";
import { body, param, z } from "../validate.ts";
import { providerOfSession } from "../sessions.ts";

// The controls of a thread beyond its messages: fork, compact, goal, subagents, background tasks
// and workflow runs. Each checks its request against what the transcript records (an action on a
// subagent, task or agent that is not in the state the action needs is refused), then hands it to
// the running turn's agent, or starts a turn for it when none runs.

type Json = Record<string, unknown>;

const ITEM_METHODS = "('item/started', 'item/updated', 'item/completed')";

function latestItem(ctx: ServerContext, sessionId: string, where: string, ...args: string[]): Json | null {
  const row = ctx.db.get<{ params: string }>(
    `SELECT params FROM events WHERE session_id = ? AND method IN ${ITEM_METHODS} AND ${where} ORDER BY seq DESC LIMIT 1`,
    sessionId,
    ...args,
  );
  if (!row) return null;
  const item = (JSON.parse(row.params) as { item?: Json }).item;
  return item && typeof item === "object" ? item : null;
}

function itemById(ctx: ServerContext, sessionId: string, itemId: string): Json | null {
  return latestItem(ctx, sessionId, "item_id = ?", itemId);
}

const FAILED = new Set(["failed", "rejected", "cancelled", "timedOut"]);

// A newer version of an item, made by the server itself (when the agent that ran it is gone).
function reviseItem(ctx: ServerContext, sessionId: string, item: Json, patch: Json): void {
  const revision = (typeof item.revision === "number" ? item.revision : 1) + 1;
  ctx.sessions.emit(sessionId, "item/updated", { item: { ...item, ...patch, revision } });
}

function currentGoal(ctx: ServerContext, sessionId: string): Json | null {
  const row = ctx.db.get<{ params: string }>(
    "SELECT params FROM events WHERE session_id = ? AND method = 'session/goalChanged' ORDER BY seq DESC LIMIT 1",
    sessionId,
  );
  if (!row) return null;
  const g = (JSON.parse(row.params) as { goal?: unknown }).goal;
  return g && typeof g === "object" && typeof (g as Json).objective === "string" ? (g as Json) : null;
}

export const goalPrompt = (objective: string) =>
  `Create a goal with your create_goal tool. Objective: ${objective.trim()}\nThen work toward it until it is complete.`;

// The goal errors carry the agent's own error names in their message, which the client reads.
const missingGoal = (what: string) => new ApiError(409, "missing_goal", `missing_goal: there is no goal to ${what}.`);
const badGoalState = (status: unknown, want: string) =>
  new ApiError(409, "invalid_goal_state", `invalid_goal_state: the goal is ${String(status)}, not ${want}.`);

function fork(ctx: ServerContext, sessionId: string) {
  const row = ctx.sessions.require(sessionId);
  const boundary = ctx.db.get<{ seq: number; at: number }>(
    "SELECT seq, at FROM events WHERE session_id = ? AND method = 'turn/completed' ORDER BY seq DESC LIMIT 1",
    sessionId,
  );
  if (!boundary) throw new ApiError(409, "forkBoundaryInvalid", "This thread has no finished turn to fork at.");
  const created = ctx.sessions.create({
    provider: row.provider,
    cwd: row.cwd,
    mode: row.mode,
    modelId: row.model_id,
    approvalMode: row.approval_mode,
    effort: row.effort,
    title: `${row.title} (fork)`,
  });
  const newId = created.sessionId;
  ctx.db.tx(() => {
    ctx.db.run("DELETE FROM events WHERE session_id = ?", newId);
    const events = ctx.db.all<{ seq: number; method: string; params: string; at: number; item_id: string | null }>(
      "SELECT seq, method, params, at, item_id FROM events WHERE session_id = ? AND seq <= ? ORDER BY seq",
      sessionId,
      boundary.seq,
    );
    const turns = new Set<string>();
    for (const e of events) {
      const params = JSON.parse(e.params) as Json;
      if (params.sessionId === sessionId) params.sessionId = newId;
      if (e.method === "turn/started" && typeof params.turnId === "string") turns.add(params.turnId);
      ctx.db.run(
        "INSERT INTO events(session_id, seq, method, params, at, item_id) VALUES(?, ?, ?, ?, ?, ?)",
        newId, e.seq, e.method, JSON.stringify(params), e.at, e.item_id,
      );
    }
    ctx.db.run("UPDATE sessions SET last_seq = ?, title_source = 'fork', last_terminal = ?, last_error = ? WHERE session_id = ?", boundary.seq, row.last_terminal, row.last_error, newId);
    for (const a of ctx.db.all<{ id: string; turn_id: string }>("SELECT id, turn_id FROM attachments WHERE session_id = ?", sessionId)) {
      if (!turns.has(a.turn_id)) continue;
      ctx.db.run(
        `INSERT INTO attachments(id, session_id, turn_id, name, media_type, kind, width, height, size, data, created_at)
         SELECT ?, ?, turn_id, name, media_type, kind, width, height, size, data, created_at FROM attachments WHERE id = ?`,
        `att-${randomUUID()}`, newId, a.id,
      );
    }
    ctx.db.run(
      `INSERT INTO shell_runs(id, session_id, command, output, exit_code, duration_ms, truncated, at)
       SELECT 'run-' || lower(hex(randomblob(16))), ?, command, output, exit_code, duration_ms, truncated, at FROM shell_runs
       WHERE session_id = ? AND at <= ?`,
      newId, sessionId, new Date(boundary.at).toISOString(),
    );
    ctx.db.run("INSERT INTO outputs(id, session_id, item_id, data) SELECT id, ?, item_id, data FROM outputs WHERE session_id = ?", newId, sessionId);
  });
  ctx.sessions.notifyChanged();
  return ctx.sessions.session(newId)!;
}

export const controlRoutes: RouteModule = {
  name: "controls",
  register(app, ctx) {
    app.post("/api/sessions/:id/fork", async (c) => {
      const id = param(c, "id");
      await body(c, z.object({}).passthrough());
      return c.json({ session: fork(ctx, id) });
    });

    app.post("/api/sessions/:id/compact", async (c) => {
      const id = param(c, "id");
      await body(c, z.object({}).passthrough());
      const row = ctx.sessions.require(id);
      if (row.provider !== "muse") return c.json({ result: { status: "noop", reason: "not_supported_by_this_agent" } });
      const lastCompaction = ctx.db.get<{ seq: number }>(
        `SELECT seq FROM events WHERE session_id = ? AND method = 'item/completed'
           AND json_extract(params, '$.item.kind') = 'compaction' AND json_extract(params, '$.item.outcome') = 'compacted'
         ORDER BY seq DESC LIMIT 1`,
        id,
      );
      // Something to compact: a message of the user since the last compaction.
      const turnSince = ctx.db.get(
        `SELECT 1 FROM events WHERE session_id = ? AND seq > ? AND method = 'item/completed'
           AND json_extract(params, '$.item.kind') = 'userMessage' LIMIT 1`,
        id,
        lastCompaction?.seq ?? 0,
      );
      if (!turnSince) return c.json({ result: { status: "noop", reason: "no_compactable_history" } });
      const r = ctx.runtime.sendPurpose(id, { type: "compact" }, "Summarize the conversation so far to free up the context window.");
      return c.json({ result: { status: r.disposition === "queued" ? "queued" : "started", turnId: r.turnId } });
    });

    app.post("/api/sessions/:id/goal", async (c) => {
      const id = param(c, "id");
      const b = await body(
        c,
        z.object({ action: z.enum(["set", "pause", "resume", "clear"]), objective: z.string().max(10_000).optional() }),
      );
      ctx.sessions.require(id);
      if (providerOfSession(id) !== "muse") throw new ApiError(400, "methodNotFound", "This agent does not keep goals.");
      const goal = currentGoal(ctx, id);
      switch (b.action) {
        case "set": {
          const objective = b.objective?.trim() ?? "";
          if (objective === "") throw new ApiError(400, "invalidBody", "Invalid objective: a goal needs an objective.");
          ctx.runtime.goalChanged(id, { goal: { objective, status: "active", percentComplete: 0 } });
          const r = ctx.runtime.sendPurpose(id, { type: "goal", action: "set", objective }, goalPrompt(objective));
          return c.json({ turnId: r.turnId });
        }
        case "pause":
          if (!goal) throw missingGoal("pause");
          if (goal.status !== "active") throw badGoalState(goal.status, "active");
          ctx.runtime.goalChanged(id, { goal: { ...goal, status: "paused" } });
          ctx.runtime.control(id, { type: "goal", action: "pause" });
          return c.json({});
        case "resume": {
          if (!goal) throw missingGoal("resume");
          if (goal.status !== "paused") throw badGoalState(goal.status, "paused");
          ctx.runtime.goalChanged(id, { goal: { ...goal, status: "active" } });
          const r = ctx.runtime.sendPurpose(id, { type: "goal", action: "resume", objective: goal.objective }, `Keep working toward the goal: ${String(goal.objective)}`);
          return c.json({ turnId: r.turnId });
        }
        case "clear":
          if (!goal) throw missingGoal("clear");
          ctx.runtime.goalChanged(id, { goal: null });
          ctx.runtime.control(id, { type: "goal", action: "clear" });
          return c.json({});
      }
    });

    app.post("/api/sessions/:id/subagent", async (c) => {
      const id = param(c, "id");
      const b = await body(
        c,
        z.object({
          action: z.enum(["sendMessage", "followupTask", "interrupt", "stop", "readResult", "resume", "reopen", "close"]),
          subagentId: z.string().min(1),
          body: z.string().max(100_000).optional(),
          reason: z.string().max(10_000).optional(),
        }),
      );
      ctx.sessions.require(id);
      const item = latestItem(ctx, id, "json_extract(params, '$.item.kind') = 'subagent' AND json_extract(params, '$.item.subagentId') = ?", b.subagentId);
      if (!item) throw new ApiError(404, "subagentNotFound", "That subagent is not in this thread.");
      const control = typeof item.controlStatus === "string" ? item.controlStatus : "";
      const status = typeof item.status === "string" ? item.status : "completed";
      const live = status === "inProgress" || control === "running" || control === "starting";
      const refuse = (why: string) => new ApiError(409, "subagentStateChanged", why);
      switch (b.action) {
        case "sendMessage":
        case "followupTask":
          if (!b.body?.trim()) throw new ApiError(400, "invalidBody", "Invalid body: the message is empty.");
          if (b.action === "sendMessage" && !live) throw refuse("That subagent has finished; give it a follow-up task instead.");
          if (b.action === "followupTask" && live) throw refuse("That subagent is still working; send it a message instead.");
          break;
        case "interrupt":
        case "stop":
          if (!live) throw refuse("That subagent is not running.");
          break;
        case "readResult":
          if (control !== "resultReady") throw refuse("That subagent has no result waiting.");
          break;
        case "resume":
          if (control !== "recoveryPending") throw refuse("That subagent has nothing to resume.");
          break;
        case "reopen":
          if (live || !(control === "closed" || FAILED.has(status))) throw refuse("That subagent cannot be reopened now.");
          break;
        case "close":
          if (live || control === "closed" || control === "closing") throw refuse("That subagent cannot be closed now.");
          break;
      }
      const msg: Json = { type: "subagent", action: b.action, subagentId: b.subagentId };
      if (b.body !== undefined) msg.body = b.body.trim();
      if (ctx.runtime.control(id, msg)) return c.json({});
      if (b.action === "sendMessage" || b.action === "interrupt" || b.action === "stop") {
        // The turn that ran it has ended: the subagent stopped with it.
        reviseItem(ctx, id, item, { status: "cancelled", controlStatus: "closed", failureReason: "Its turn ended before this arrived." });
        throw refuse("That subagent stopped when its turn ended.");
      }
      const r = ctx.runtime.sendPurpose(id, msg, `Subagent ${b.subagentId}: ${b.action}${b.body ? `: ${b.body.trim()}` : ""}`);
      return c.json({ turnId: r.turnId });
    });

    app.post("/api/sessions/:id/tasks", async (c) => {
      const id = param(c, "id");
      const b = await body(c, z.object({ action: z.enum(["background", "stop", "stopAll"]), taskId: z.string().min(1).optional() }));
      ctx.sessions.require(id);
      if (b.action === "stopAll") {
        if (ctx.runtime.control(id, { type: "tasks", action: "stopAll" })) return c.json({});
        // No agent is running: whatever still shows as running in the background is over.
        const rows = ctx.db.all<{ item_id: string }>(
          `SELECT DISTINCT item_id FROM events WHERE session_id = ? AND item_id IS NOT NULL AND method IN ${ITEM_METHODS}
             AND json_extract(params, '$.item.background') = 1`,
          id,
        );
        for (const r of rows) {
          const item = itemById(ctx, id, r.item_id);
          if (item && item.status === "inProgress") reviseItem(ctx, id, item, { status: "cancelled", background: false });
        }
        return c.json({});
      }
      if (!b.taskId) throw new ApiError(400, "invalidBody", "Invalid taskId: required for this action.");
      const item = itemById(ctx, id, b.taskId);
      if (!item || item.kind !== "toolCall") throw new ApiError(404, "taskNotFound", "That task is not in this thread.");
      if (item.status !== "inProgress") throw new ApiError(409, "taskNotRunning", "That task has already finished.");
      if (b.action === "background" && item.background === true) throw new ApiError(409, "taskInBackground", "That task already runs in the background.");
      if (ctx.runtime.control(id, { type: "tasks", action: b.action, taskId: b.taskId })) return c.json({});
      if (b.action === "stop") {
        reviseItem(ctx, id, item, { status: "cancelled", background: false });
        return c.json({});
      }
      if (ctx.runtime.isBusy(id)) throw new ApiError(409, "controlUnsupported", "This agent cannot move a running task to the background.");
      throw new ApiError(409, "taskNotRunning", "The agent running that task has stopped.");
    });

    app.post("/api/sessions/:id/workflow", async (c) => {
      const id = param(c, "id");
      const b = await body(
        c,
        z.object({
          action: z.enum(["cancel", "skip", "retry"]),
          workflowRunId: z.string().min(1),
          childId: z.string().min(1).optional(),
          attempt: z.number().int().min(0).optional(),
        }),
      );
      ctx.sessions.require(id);
      const item = latestItem(ctx, id, "json_extract(params, '$.item.kind') = 'workflow' AND json_extract(params, '$.item.workflowRunId') = ?", b.workflowRunId);
      if (!item) throw new ApiError(404, "workflowNotFound", "That workflow run is not in this thread.");
      const running = item.status === "inProgress";
      const msg: Json = { type: "workflow", action: b.action, workflowRunId: b.workflowRunId };
      if (b.action === "cancel") {
        if (!running) throw new ApiError(409, "workflowNotRunning", "That workflow run has already ended.");
        if (ctx.runtime.control(id, msg)) return c.json({});
        reviseItem(ctx, id, item, { status: "cancelled", failureReason: "Cancelled after its turn had ended." });
        return c.json({});
      }
      if (b.childId === undefined || b.attempt === undefined) throw new ApiError(400, "invalidBody", "Invalid childId: skip and retry name an agent and its attempt.");
      const children = Array.isArray(item.children) ? (item.children as Json[]) : [];
      const child = children.find((ch) => ch.childId === b.childId);
      if (!child) throw new ApiError(404, "workflowAgentNotFound", "That agent is not part of this run.");
      const terminal = typeof child.terminal === "string" && child.terminal !== "" ? child.terminal : null;
      const stale =
        child.attempt !== b.attempt ||
        (b.action === "skip" && (terminal !== null || !running)) ||
        (b.action === "retry" && (terminal === null || terminal === "completed"));
      if (stale) throw new ApiError(409, "stale_attempt", "That agent already moved on.");
      msg.childId = b.childId;
      msg.attempt = b.attempt;
      if (ctx.runtime.control(id, msg)) return c.json({});
      if (b.action === "skip") throw new ApiError(409, "stale_attempt", "That agent already moved on.");
      const r = ctx.runtime.sendPurpose(id, msg, `Retry agent ${b.childId} of workflow run ${b.workflowRunId}.`);
      return c.json({ turnId: r.turnId });
    });
  },
};
