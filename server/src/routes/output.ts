import type { RouteModule } from "../context.ts";
import { ApiError } from "../errors.ts";
import { param, query, z } from "../validate.ts";
import { outputPage } from "../output/page.ts";
import { capItemOutput, readOutput } from "../output/store.ts";

export const outputRoutes: RouteModule = {
  name: "output",
  register(app, ctx) {
    ctx.sessions.transforms.push((sessionId, method, params) => capItemOutput(ctx.db, sessionId, method, params));
    app.get("/api/sessions/:id/output", (c) => {
      const id = param(c, "id");
      const q = query(
        c,
        z.object({
          itemId: z.string().min(1),
          outputRef: z.string().min(1),
          offset: z.string().regex(/^\d{1,15}$/, "must be a whole number of bytes").default("0"),
        }),
      );
      ctx.sessions.require(id);
      const data = readOutput(ctx.db, id, q.itemId, q.outputRef);
      if (!data) throw new ApiError(404, "outputNotFound", "The full output of that item is not kept.");
      return c.json({ output: outputPage(data, Number(q.offset)) });
    });
  },
};
