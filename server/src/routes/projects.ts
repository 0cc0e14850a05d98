import type { RouteModule } from "../context.ts";
import { ApiError } from "../errors.ts";
import { body, query, z } from "../validate.ts";

const cwdText = z.string().min(1).max(4096);

export const projectRoutes: RouteModule = {
  name: "projects",
  register(app, ctx) {
    app.get("/api/projects", (c) => c.json({ projects: ctx.projects.list() }));

    app.post("/api/projects", async (c) => {
      const b = await body(c, z.object({ cwd: cwdText, create: z.boolean().optional() }));
      const project = ctx.projects.add(b.cwd, b.create === true);
      ctx.bus.publish({ type: "sessions-changed" });
      return c.json({ project });
    });

    app.delete("/api/projects", (c) => {
      const q = query(c, z.object({ cwd: cwdText }));
      ctx.projects.hide(q.cwd);
      return c.json({ ok: true });
    });

    app.patch("/api/projects/pin", async (c) => {
      const b = await body(c, z.object({ cwd: cwdText, pinned: z.boolean() }));
      ctx.projects.setPinned(b.cwd, b.pinned);
      return c.json({ ok: true });
    });

    app.patch("/api/projects/order", async (c) => {
      const b = await body(c, z.object({ cwds: z.array(cwdText).max(10_000) }));
      ctx.projects.setOrder(b.cwds);
      return c.json({ ok: true });
    });

    // Threads made by an agent outside this program live in that agent's own store, which the
    // drivers cannot read; the call checks its input and tells the lists to reload.
    app.post("/api/discover", async (c) => {
      const b = await body(c, z.object({ cwd: cwdText.optional() }));
      if (b.cwd !== undefined && !ctx.projects.isRegistered(b.cwd)) {
        throw new ApiError(404, "projectNotFound", "That project is not in the list.");
      }
      ctx.bus.publish({ type: "sessions-changed" });
      return c.json({ discovered: 0 });
    });
  },
};
