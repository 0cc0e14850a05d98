import { createHash, randomBytes, timingSafeEqual } from "node:crypto";
import type { MiddlewareHandler } from "hono";
import { errorBody } from "./errors.ts";

export const SESSION_COOKIE = "ostravine_session";

// Constant-time comparison: both sides are hashed first so that the lengths match too.
export function tokensEqual(given: string, expected: string): boolean {
  const a = createHash("sha256").update(given, "utf8").digest();
  const b = createHash("sha256").update(expected, "utf8").digest();
  return timingSafeEqual(a, b);
}

// Cookie sessions made by POST /api/auth. The cookie holds a random id, never the token, and lives
// as long as this process.
export class AuthSessions {
  private ids = new Set<string>();
  create(): string {
    const id = randomBytes(32).toString("hex");
    this.ids.add(id);
    return id;
  }
  has(id: string | undefined): boolean {
    if (!id || id.length !== 64) return false;
    for (const known of this.ids) if (tokensEqual(id, known)) return true;
    return false;
  }
}

export function readCookie(header: string | undefined, name: string): string | undefined {
  if (!header) return undefined;
  for (const part of header.split(";")) {
    const eq = part.indexOf("=");
    if (eq < 0) continue;
    if (part.slice(0, eq).trim() === name) return part.slice(eq + 1).trim();
  }
  return undefined;
}

export function sessionCookie(id: string): string {
  return `${SESSION_COOKIE}=${id}; Path=/; HttpOnly; SameSite=Strict`;
}

export interface AuthOptions {
  token: string;
  sessions: AuthSessions;
  // GET paths the page loads directly (no header possible): the cookie session is accepted there.
  cookiePaths: (path: string) => boolean;
}

const unauthorized = () =>
  new Response(JSON.stringify(errorBody("Not authorised: the access token is missing or wrong.", "unauthorized")), {
    status: 401,
    headers: { "content-type": "application/json" },
  });

// Guards every /api/ request except POST /api/auth (which checks the token in its body) and CORS
// preflights.
export function requireAuth(opts: AuthOptions): MiddlewareHandler {
  return async (c, next) => {
    const path = c.req.path;
    if (c.req.method === "OPTIONS") return next();
    if (path === "/api/auth" && c.req.method === "POST") return next();
    const header = c.req.header("authorization");
    if (header !== undefined) {
      const m = /^Bearer\s+(.+)$/i.exec(header);
      if (m && tokensEqual(m[1]!.trim(), opts.token)) return next();
      return unauthorized();
    }
    if ((c.req.method === "GET" || c.req.method === "HEAD") && opts.cookiePaths(path)) {
      if (opts.sessions.has(readCookie(c.req.header("cookie"), SESSION_COOKIE))) return next();
    }
    return unauthorized();
  };
}

// DNS-rebinding guard: the Host header must name the address we listen on.
export function requireHost(allowed: () => string[]): MiddlewareHandler {
  return async (c, next) => {
    const host = (c.req.header("host") ?? "").toLowerCase();
    if (!allowed().includes(host)) {
      return new Response(JSON.stringify(errorBody("This server only answers on its own address.", "badHost")), {
        status: 421,
        headers: { "content-type": "application/json" },
      });
    }
    return next();
  };
}
