import type { RouteModule } from "../context.ts";
import { findExecutable } from "../agents/locate.ts";

// GET /api/env: the Environment record.
export const envRoutes: RouteModule = {
  name: "env",
  register(app, ctx) {
    app.get("/api/env", (c) => {
      const musePath = findExecutable("muse");
      return c.json({
        platform: process.platform,
        runtime: "native",
        wslAvailable: false,
        defaultDistro: null,
        museFound: musePath !== null,
        musePath,
        multiProvider: true,
        version: ctx.config.version,
        persistent: ctx.db.persistent,
      });
    });
  },
};
