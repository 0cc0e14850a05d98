import type { RouteModule } from "../context.ts";
import { ApiError } from "../errors.ts";
import { body, z } from "../validate.ts";
import { effortSchema } from "./sessions.ts";

const id = z.string().min(1).max(512);
const base64 = z.string().max(48 * 1024 * 1024).regex(/^[A-Za-z0-9+/]*={0,2}$/, "not base64");
const attachment = z.object({
  name: z.string().min(1).max(255),
  mediaType: z.string().min(1).max(255).regex(/^[\w.+-]+\/[\w.+-]+$/, "not a media type"),
  base64,
  width: z.number().int().positive().max(100_000).optional(),
  height: z.number().int().positive().max(100_000).optional(),
});
const answer = z.object({
  questionId: z.string().min(1).max(512),
  freeText: z.string().max(100_000).optional(),
  selectedLabels: z.array(z.string().max(2000)).max(200).optional(),
  selectedLabel: z.string().max(2000).optional(),
});

export const turnRoutes: RouteModule = {
  name: "turns",
  bodyLimits: [{ path: "/api/turns", maxBytes: 64 * 1024 * 1024 }],
  register(app, ctx) {
    app.post("/api/turns", async (c) => {
      const b = await body(
        c,
        z.object({
          sessionId: id,
          text: z.string().max(1_000_000),
          ifBusy: z.enum(["steer", "queue"]).optional(),
          reasoningEffort: effortSchema.optional(),
          displayText: z.string().max(1_000_000).optional(),
          attachments: z.array(attachment).max(10).optional(),
        }),
      );
      const row = ctx.sessions.require(b.sessionId);
      const attachments = b.attachments ?? [];
      if (b.text.trim() === "" && attachments.length === 0) {
        throw new ApiError(400, "emptyMessage", "The message is empty.");
      }
      if (row.mode === "image" && attachments.some((a) => !["image/png", "image/jpeg", "image/webp"].includes(a.mediaType))) {
        throw new ApiError(400, "unsupportedAttachment", "Image threads take only PNG, JPEG or WebP images.");
      }
      if (row.provider === "antigravity" && b.reasoningEffort !== undefined && !["low", "medium", "high"].includes(b.reasoningEffort)) {
        throw new ApiError(400, "unsupportedEffort", "Antigravity takes only low, medium or high effort.");
      }
      const req: Parameters<typeof ctx.runtime.send>[1] = { text: b.text, attachments };
      if (b.displayText !== undefined) req.displayText = b.displayText;
      if (b.ifBusy !== undefined) req.ifBusy = b.ifBusy;
      if (b.reasoningEffort !== undefined) req.reasoningEffort = b.reasoningEffort;
      const result = ctx.runtime.send(b.sessionId, req);
      const reply: Record<string, unknown> = { ...result };
      if (attachments.length && ctx.hooks.saveAttachments) {
        reply.attachments = ctx.hooks.saveAttachments(b.sessionId, result.turnId, attachments);
      }
      return c.json(reply);
    });

    app.post("/api/turns/interrupt", async (c) => {
      const b = await body(c, z.object({ sessionId: id, turnId: id.optional() }));
      return c.json(ctx.runtime.interrupt(b.sessionId, b.turnId));
    });

    app.post("/api/turns/unqueue", async (c) => {
      const b = await body(c, z.object({ sessionId: id, turnId: id }));
      ctx.runtime.unqueue(b.sessionId, b.turnId);
      return c.json({ ok: true });
    });

    app.post("/api/approvals/decide", async (c) => {
      const b = await body(
        c,
        z.object({
          sessionId: id,
          approvalId: id,
          requirementId: id.optional(),
          choiceId: id,
          feedback: z.string().max(100_000).nullable().optional(),
        }),
      );
      const d: Parameters<typeof ctx.runtime.decide>[1] = { approvalId: b.approvalId, choiceId: b.choiceId, feedback: b.feedback ?? null };
      if (b.requirementId !== undefined) d.requirementId = b.requirementId;
      ctx.runtime.decide(b.sessionId, d);
      return c.json({ ok: true });
    });

    app.post("/api/user-input/answer", async (c) => {
      const b = await body(c, z.object({ sessionId: id, userInputId: id, answers: z.array(answer).max(100) }));
      const answers = b.answers.map((a) => {
        const out: { questionId: string; freeText?: string; selectedLabels?: string[]; selectedLabel?: string } = { questionId: a.questionId };
        if (a.freeText !== undefined) out.freeText = a.freeText;
        if (a.selectedLabels !== undefined) out.selectedLabels = a.selectedLabels;
        if (a.selectedLabel !== undefined) out.selectedLabel = a.selectedLabel;
        return out;
      });
      ctx.runtime.settleInput(b.sessionId, b.userInputId, "answered", answers);
      return c.json({ ok: true });
    });

    app.post("/api/user-input/cancel", async (c) => {
      const b = await body(c, z.object({ sessionId: id, userInputId: id }));
      ctx.runtime.settleInput(b.sessionId, b.userInputId, "cancelled", []);
      return c.json({ ok: true });
    });

    app.post("/api/user-input/clarify", async (c) => {
      const b = await body(c, z.object({ sessionId: id, userInputId: id, content: z.string().min(1).max(100_000) }));
      ctx.runtime.settleInput(b.sessionId, b.userInputId, "clarified", [], b.content);
      return c.json({ ok: true });
    });
  },
};
