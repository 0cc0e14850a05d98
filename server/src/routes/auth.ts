import type { RouteModule } from "../context.ts";
import { ApiError } from "../errors.ts";
import { sessionCookie, tokensEqual, type AuthSessions } from "../auth.ts";
import { body, z } from "../validate.ts";

// POST /api/auth { token }: a right token sets the session cookie that the event stream and the
// addresses the page loads directly accept.
export function authRoutes(sessions: AuthSessions): RouteModule {
  return {
    name: "auth",
    register(app, ctx) {
      app.post("/api/auth", async (c) => {
        const b = await body(c, z.object({ token: z.string().nullable().optional() }));
        if (typeof b.token !== "string" || !tokensEqual(b.token, ctx.config.token)) {
          throw new ApiError(401, "unauthorized", "The token was not accepted.");
        }
        c.header("set-cookie", sessionCookie(sessions.create()));
        return c.json({ ok: true });
      });
    },
  };
}
