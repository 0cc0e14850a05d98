import type { RouteModule } from "../context.ts";
import { ApiError } from "../errors.ts";
import { body, param, query, z } from "../validate.ts";
import { APPROVAL_MODES, EFFORTS, PROVIDER_IDS, type ProviderId } from "../sessions.ts";

export const effortSchema = z.preprocess((v) => (v === "ultra" ? "max" : v), z.enum(EFFORTS));
const IMAGE_PROVIDERS: ProviderId[] = ["codex", "quorvex", "openrouter"];

export const sessionRoutes: RouteModule = {
  name: "sessions",
  register(app, ctx) {
    app.get("/api/sessions", (c) => {
      const q = query(c, z.object({ archived: z.enum(["0", "1", "true", "false"]).optional() }));
      const archived = q.archived === "1" || q.archived === "true";
      const body = ctx.sessions.listJson(archived, (id) => ctx.runtime.hasLiveState(id));
      return c.body(body as Uint8Array<ArrayBuffer>, 200, { "content-type": "application/json" });
    });

    app.post("/api/sessions", async (c) => {
      const b = await body(
        c,
        z.object({
          cwd: z.string().min(1).max(4096).nullable(),
          mode: z.enum(["project", "chat", "image"]),
          provider: z.enum(PROVIDER_IDS),
          approvalMode: z.enum(APPROVAL_MODES),
          modelId: z.string().min(1).max(512).optional(),
        }),
      );
      if (b.mode === "project") {
        if (b.cwd === null) throw new ApiError(400, "invalidBody", "A project thread needs its project folder (cwd).");
        if (!ctx.projects.isRegistered(b.cwd)) throw new ApiError(404, "projectNotFound", "That project is not in the list.");
      } else if (b.cwd !== null) {
        throw new ApiError(400, "invalidBody", "Chat and image threads have no project folder (cwd must be null).");
      }
      if (b.mode === "image" && !IMAGE_PROVIDERS.includes(b.provider)) {
        throw new ApiError(400, "unsupportedMode", "This provider cannot make images.");
      }
      const session = ctx.sessions.create({
        provider: b.provider,
        cwd: b.cwd,
        mode: b.mode,
        modelId: b.modelId ?? null,
        approvalMode: b.approvalMode,
      });
      ctx.sessions.emit(session.sessionId, "session/started", {
        session: { modelId: session.modelId, approvalMode: { mode: b.approvalMode } },
      });
      return c.json({ session: ctx.sessions.session(session.sessionId) });
    });

    app.patch("/api/sessions/:id", async (c) => {
      const id = param(c, "id");
      const b = await body(
        c,
        z
          .object({
            title: z.string().trim().min(1).max(500).optional(),
            archived: z.boolean().optional(),
            settled: z.boolean().optional(),
          })
          .refine((v) => v.title !== undefined || v.archived !== undefined || v.settled !== undefined, {
            message: "nothing to change",
          }),
      );
      ctx.sessions.require(id);
      const patch: Parameters<typeof ctx.sessions.update>[1] = {};
      if (b.title !== undefined) {
        patch.title = b.title;
        patch.titleSource = "user";
      }
      if (b.archived !== undefined) patch.archived = b.archived;
      if (b.settled !== undefined) patch.settled = b.settled;
      const session = ctx.sessions.update(id, patch);
      ctx.sessions.notifyChanged();
      return c.json({ session });
    });

    app.post("/api/sessions/:id/resume", async (c) => {
      const id = param(c, "id");
      await body(c, z.object({}).passthrough());
      const row = ctx.sessions.require(id);
      // Read events, pending requests and state in one synchronous step, so that every live
      // event with a higher seq than lastSeq is exactly what the snapshot does not hold.
      const { events, lastSeq, truncated } = ctx.sessions.events(id);
      const transcript: Record<string, unknown> = {
        events,
        lastSeq,
        pending: ctx.runtime.pending(id),
        msp: ctx.runtime.mspState(row),
        session: ctx.sessions.toSession(row),
        readOnly: false,
        readOnlyReason: null,
        truncated,
        attachments: [],
        shellRuns: [],
      };
      for (const part of ctx.hooks.transcriptParts) Object.assign(transcript, part(id));
      return c.json(transcript);
    });

    app.post("/api/sessions/:id/model", async (c) => {
      const id = param(c, "id");
      const b = await body(c, z.object({ model: z.object({ modelId: z.string().min(1).max(512) }) }));
      const row = ctx.sessions.require(id);
      const models = await ctx.runtime.driver(row.provider).models(row.mode === "image" ? { mode: "image" } : {});
      if (models.length > 0 && !models.some((m) => m.modelId === b.model.modelId)) {
        throw new ApiError(400, "unknownModel", `The model ${b.model.modelId} is not offered for this thread.`);
      }
      ctx.sessions.update(id, { modelId: b.model.modelId });
      ctx.sessions.emit(id, "session/modelChanged", { modelId: b.model.modelId });
      return c.json({ ok: true, modelId: b.model.modelId });
    });

    app.post("/api/sessions/:id/approval-mode", async (c) => {
      const id = param(c, "id");
      const b = await body(c, z.object({ mode: z.enum(APPROVAL_MODES) }));
      ctx.sessions.require(id);
      ctx.sessions.update(id, { approvalMode: b.mode });
      ctx.sessions.emit(id, "session/approvalModeChanged", { mode: b.mode });
      return c.json({ ok: true });
    });

    app.post("/api/sessions/:id/effort", async (c) => {
      const id = param(c, "id");
      const b = await body(c, z.object({ reasoningEffort: effortSchema }));
      const row = ctx.sessions.require(id);
      if (row.provider === "antigravity" && !["low", "medium", "high"].includes(b.reasoningEffort)) {
        throw new ApiError(400, "unsupportedEffort", "Antigravity takes only low, medium or high effort.");
      }
      ctx.sessions.update(id, { effort: b.reasoningEffort });
      return c.json({ ok: true });
    });
  },
};
