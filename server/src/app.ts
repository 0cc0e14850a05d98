import type { Readable } from "node:stream";
import { Hono } from "hono";
import { cors } from "hono/cors";
import { bodyLimit } from "hono/body-limit";
import { HTTPException } from "hono/http-exception";
import { ApiError, errorBody } from "./errors.ts";
import { AuthSessions, requireAuth, requireHost } from "./auth.ts";
import { serveStatic } from "./static.ts";
import { DEFAULT_BODY_LIMIT, type RouteModule, type ServerContext } from "./context.ts";

export interface AppOptions {
  ctx: ServerContext;
  modules: RouteModule[];
  authSessions: AuthSessions;
  // Host header values we answer to ("127.0.0.1:<port>"); known once listening succeeded.
  hosts: () => string[];
}

export function createApp({ ctx, modules, authSessions, hosts }: AppOptions): Hono {
  const app = new Hono();

  app.onError((err, c) => {
    if (err instanceof ApiError) return c.json(errorBody(err.message, err.kind), err.status);
    if (err instanceof HTTPException) {
      return c.json(errorBody(err.message || "Bad request.", "badRequest"), err.status);
    }
    ctx.log.error("request failed", { method: c.req.method, path: c.req.path, error: (err as Error).message });
    return c.json(errorBody("The local server failed on this request.", "internal"), 500);
  });

  app.use("*", requireHost(hosts));

  if (ctx.config.allowOrigin !== null) {
    const origin = ctx.config.allowOrigin;
    app.use(
      "/api/*",
      cors({
        origin: (o) => (o === origin ? origin : null),
        credentials: true,
        allowHeaders: ["authorization", "content-type"],
        allowMethods: ["GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"],
        maxAge: 600,
      }),
    );
  }

  const cookiePaths = [/^\/api\/events$/, ...modules.flatMap((m) => m.cookiePaths ?? [])];
  app.use(
    "/api/*",
    requireAuth({
      token: ctx.config.token,
      sessions: authSessions,
      cookiePaths: (p) => cookiePaths.some((re) => re.test(p)),
    }),
  );

  const limits = new Map<string, number>();
  for (const m of modules) for (const l of m.bodyLimits ?? []) limits.set(l.path, l.maxBytes);
  // The rest of an oversized body is never read, so the connection cannot carry another request:
  // say so, or the client reuses it and its next request dies with the socket.
  const tooLarge = (c: import("hono").Context) =>
    c.json(errorBody("The request body is too large.", "bodyTooLarge"), 413, { connection: "close" });
  const defaultLimit = bodyLimit({ maxSize: DEFAULT_BODY_LIMIT, onError: tooLarge });
  const special = new Map([...limits].map(([p, n]) => [p, bodyLimit({ maxSize: n, onError: tooLarge })]));
  app.use("/api/*", async (c, next) => {
    // A body declared too large is refused before any of it is read. The rest is read and
    // dropped first, so the client finishes sending and reads the reply instead of having its
    // upload cut off by the closing connection.
    const declared = Number(c.req.header("content-length"));
    if (Number.isFinite(declared) && declared > (limits.get(c.req.path) ?? DEFAULT_BODY_LIMIT)) {
      await discardBody((c.env as { incoming?: Readable } | undefined)?.incoming, declared);
      return tooLarge(c);
    }
    return (special.get(c.req.path) ?? defaultLimit)(c, next);
  });

  for (const m of modules) m.register(app, ctx);

  app.all("/api/*", (c) => c.json(errorBody(`No such API: ${c.req.method} ${c.req.path}`, "notFound"), 404));
  app.get("*", (c) => serveStatic(ctx.config.staticDir, c.req.path, "GET"));
  app.on("HEAD", "*", (c) => serveStatic(ctx.config.staticDir, c.req.path, "HEAD"));
  return app;
}

/** Most of an oversized upload that is read and dropped before the reply; a larger one is cut off. */
const DISCARD_LIMIT = 64 << 20;
const DISCARD_WAIT_MS = 10_000;

function discardBody(incoming: Readable | undefined, declared: number): Promise<void> {
  if (incoming === undefined || declared > DISCARD_LIMIT || incoming.readableEnded) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, DISCARD_WAIT_MS);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    incoming.once("end", done);
    incoming.once("error", done);
    incoming.once("close", done);
    incoming.resume();
  });
}
