import type { RouteModule } from "../context.ts";
import { body, z } from "../validate.ts";

const providerId = z.enum(["codex", "muse", "antigravity", "quorvex", "openrouter"]);
const text = z.string().max(10_000);
const texts = z.array(text).max(10_000);
const nullableText = text.nullable();

// The 31 preference keys with their JSON types (the per-provider maps hold any of the providers). The client checks ranges and enumerations key by
// key when it reads them back; here only the shape is checked so that one odd value never blocks
// the whole backup.
const preferenceShape = {
  continuations: z.record(z.string(), text),
  provider: z.string().max(64),
  providerModels: z.partialRecord(providerId, nullableText),
  providerEfforts: z.partialRecord(providerId, z.string().max(32).nullable()),
  providerModes: z.partialRecord(providerId, z.string().max(32)),
  imageProvider: z.string().max(64),
  imageModelId: nullableText,
  groupBy: z.string().max(32),
  theme: z.string().max(32),
  codeTheme: z.string().max(32),
  sidebarWidth: z.number(),
  sidebarCollapsed: z.boolean(),
  collapsedProjects: texts,
  openShelves: texts,
  collapsedCards: texts,
  hiddenCards: texts,
  dismissedTurnErrors: texts,
  notifications: z.boolean(),
  lastSeen: z.record(z.string(), z.unknown()),
  baseline: text,
  defaultMode: z.string().max(32),
  defaultModelId: nullableText,
  effort: z.string().max(32).nullable(),
  lastProject: nullableText,
  contributorAck: z.boolean(),
  autoUpdate: z.boolean(),
  updatesPaused: z.boolean(),
  zoom: z.number(),
  filesOpen: z.boolean(),
  filesWidth: z.number(),
  showTelemetry: z.boolean(),
};
const preferencePatch = z.object(preferenceShape).partial().strict();

export const settingsRoutes: RouteModule = {
  name: "settings",
  // lastSeen holds one entry per thread ever seen: room for many thousands.
  bodyLimits: [{ path: "/api/preferences", maxBytes: 8 * 1024 * 1024 }],
  register(app, ctx) {
    app.get("/api/preferences", (c) => c.json({ preferences: ctx.db.getSetting("preferences") ?? null }));

    // Merges key by key: each given key replaces the stored value whole.
    app.patch("/api/preferences", async (c) => {
      const b = await body(c, z.object({ preferences: preferencePatch }));
      const merged = ctx.db.tx(() => {
        const current = ctx.db.getSetting<Record<string, unknown>>("preferences") ?? {};
        const next = { ...current, ...b.preferences };
        ctx.db.setSetting("preferences", next);
        return next;
      });
      return c.json({ ok: true, keys: Object.keys(merged).length });
    });

    app.get("/api/title-settings", (c) => c.json(ctx.titles.settings()));
    app.patch("/api/title-settings", async (c) => {
      const b = await body(
        c,
        z
          .object({ enabled: z.boolean().optional(), modelId: z.string().trim().min(1).max(512).nullable().optional() })
          .strict()
          .refine((v) => v.enabled !== undefined || v.modelId !== undefined, { message: "nothing to change" }),
      );
      const patch: { enabled?: boolean; modelId?: string | null } = {};
      if (b.enabled !== undefined) patch.enabled = b.enabled;
      if (b.modelId !== undefined) patch.modelId = b.modelId;
      return c.json(ctx.titles.save(patch));
    });

    app.get("/api/plan-usage", async (c) => {
      const statuses = await ctx.providers.statuses(false);
      const readings = statuses.filter((s) => s.allowance).map((s) => ({ provider: s.id, allowance: s.allowance }));
      const observedAtMs = readings.reduce<number | null>((max, r) => {
        const t = (r.allowance as { observedAtMs?: number }).observedAtMs;
        return typeof t === "number" && (max === null || t > max) ? t : max;
      }, null);
      return c.json({ usage: { observedAtMs, providers: readings } });
    });
  },
};
