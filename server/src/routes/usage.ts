import type { RouteModule, ServerContext } from "../context.ts";
import { query, z } from "../validate.ts";
import { buildUsageReport, DEFAULT_DAYS, MAX_DAYS, rangeStart, type ModelCall, type SessionInfo } from "../usage/report.ts";
import { builtinPrice, priceFromCost } from "../usage/prices.ts";
import type { Price } from "../usage/report.ts";

const n = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);

// One recorded session/tokenUsage notification is one model call.
export function callOf(sessionId: string, at: number, params: Record<string, unknown>, fallbackModel: string | null): ModelCall {
  const usage = (params.usage && typeof params.usage === "object" ? params.usage : {}) as Record<string, unknown>;
  const prompt = typeof params.promptTokens === "number" ? params.promptTokens : usage.inputTokens;
  const cached = typeof usage.cachedTokens === "number" ? usage.cachedTokens : usage.cacheReadTokens;
  return {
    sessionId,
    at,
    modelId: typeof params.modelId === "string" && params.modelId !== "" ? params.modelId : (fallbackModel ?? ""),
    promptTokens: n(prompt),
    cachedTokens: n(cached),
    outputTokens: n(usage.outputTokens),
    reasoningTokens: n(usage.reasoningTokens),
    durationMs: n(params.durationMs),
  };
}

// Prices from the providers' model lists, as far as they answer within a moment (the lists are
// cached by the drivers; a provider that cannot be reached just leaves its models unpriced).
async function catalogPrices(ctx: ServerContext): Promise<Map<string, Price>> {
  const wait = (ms: number) => new Promise<[]>((r) => setTimeout(() => r([]), ms).unref());
  const lists = await Promise.all(ctx.providers.drivers.map((d) => Promise.race([d.models({}).catch(() => []), wait(1500)])));
  const prices = new Map<string, Price>();
  for (const list of lists) {
    for (const m of list) {
      const p = priceFromCost(m.cost);
      if (p && !prices.has(m.modelId)) prices.set(m.modelId, p);
    }
  }
  return prices;
}

export const usageRoutes: RouteModule = {
  name: "usage",
  register(app, ctx) {
    app.get("/api/usage", async (c) => {
      const q = query(c, z.object({ days: z.coerce.number().int().min(0).max(MAX_DAYS).optional() }));
      const days = q.days ? q.days : DEFAULT_DAYS;
      const now = Date.now();
      const rows = ctx.db.all<{ session_id: string; at: number; params: string; model_id: string | null; title: string; cwd: string | null }>(
        `SELECT e.session_id, e.at, e.params, s.model_id, s.title, s.cwd FROM events e JOIN sessions s ON s.session_id = e.session_id
         WHERE e.method = 'session/tokenUsage' AND e.at >= ?`,
        rangeStart(days, now),
      );
      const sessions = new Map<string, SessionInfo>();
      const calls: ModelCall[] = [];
      for (const r of rows) {
        let params: Record<string, unknown>;
        try {
          params = JSON.parse(r.params) as Record<string, unknown>;
        } catch {
          continue;
        }
        calls.push(callOf(r.session_id, r.at, params, r.model_id));
        if (!sessions.has(r.session_id)) sessions.set(r.session_id, { title: r.title, cwd: r.cwd });
      }
      const catalog = await catalogPrices(ctx);
      return c.json(buildUsageReport(calls, sessions, (id) => catalog.get(id) ?? builtinPrice(id), days, now));
    });
  },
};
