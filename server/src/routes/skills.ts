import { homedir } from "node:os";
import type { RouteModule } from "../context.ts";
import { ApiError } from "../errors.ts";
import { query, z } from "../validate.ts";
import { resolveFor } from "../files/access.ts";
import { listSkills, skillBody } from "../skills/scan.ts";

export const skillRoutes: RouteModule = {
  name: "skills",
  register(app, ctx) {
    app.get("/api/slash", (c) => {
      const q = query(c, z.object({ cwd: z.string().min(1), sessionId: z.string().optional() }));
      const r = resolveFor(ctx.db, q.cwd, "");
      return c.json({ skills: listSkills(r.abs, homedir()), error: null });
    });
    app.get("/api/slash/skill", (c) => {
      const q = query(c, z.object({ cwd: z.string().min(1), id: z.string().min(1) }));
      const r = resolveFor(ctx.db, q.cwd, "");
      const text = skillBody(r.abs, homedir(), q.id);
      if (text === null) throw new ApiError(404, "skillNotFound", `There is no skill ${q.id} here.`);
      return c.json({ body: text });
    });
  },
};
