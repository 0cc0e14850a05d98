import { spawn } from "node:child_process";
import type { RouteModule, ServerContext } from "../context.ts";
import { ApiError } from "../errors.ts";
import { body, param, query, z } from "../validate.ts";
import { isStorableKey } from "../credentials.ts";
import { findExecutable } from "../agents/locate.ts";
import { childEnv } from "../shell/run.ts";
import { PROVIDER_IDS, type ProviderId } from "../sessions.ts";
import type { HostedDriver } from "../agents/hosted.ts";

const TERMINALS: { cmd: string; args: (script: string) => string[] }[] = [
  { cmd: "x-terminal-emulator", args: (s) => ["-e", "sh", "-c", s] },
  { cmd: "gnome-terminal", args: (s) => ["--", "sh", "-c", s] },
  { cmd: "konsole", args: (s) => ["-e", "sh", "-c", s] },
  { cmd: "xterm", args: (s) => ["-e", "sh", "-c", s] },
];

// Calls the Quorvex account API with the connected account's token (or none for sign-in).
async function quorvexCall(driver: HostedDriver, method: "GET" | "POST", path: string, payload?: unknown, auth = true): Promise<Record<string, unknown>> {
  const headers: Record<string, string> = { accept: "application/json" };
  if (payload !== undefined) headers["content-type"] = "application/json";
  if (auth) {
    const active = await driver.keys.active();
    if (!active) throw new ApiError(409, "notConnected", "Quorvex is not connected.");
    headers.authorization = `Bearer ${active.key}`;
  }
  let res: Response;
  try {
    const init: RequestInit = { method, headers, signal: AbortSignal.timeout(20_000) };
    if (payload !== undefined) init.body = JSON.stringify(payload);
    res = await fetch(`${driver.baseUrl}${path}`, init);
  } catch (e) {
    throw new ApiError(502, "providerUnreachable", `Quorvex could not be reached: ${(e as Error).message}`);
  }
  let data: Record<string, unknown> = {};
  try {
    data = (await res.json()) as Record<string, unknown>;
  } catch {
    // empty or not JSON
  }
  if (!res.ok) {
    const err = data.error as { message?: unknown } | string | undefined;
    const msg = typeof err === "string" ? err : typeof err?.message === "string" ? err.message : `Quorvex answered ${res.status}.`;
    throw new ApiError(res.status === 401 || res.status === 403 ? 401 : 502, res.status === 401 ? "providerAuth" : "providerError", msg.slice(0, 300));
  }
  return data;
}

function modelsQuery(ctx: ServerContext) {
  return async (c: import("hono").Context) => {
    const q = query(
      c,
      z.object({
        sessionId: z.string().min(1).optional(),
        provider: z.enum(PROVIDER_IDS).optional(),
        mode: z.enum(["image", "chat"]).optional(),
        refresh: z.enum(["true", "1"]).optional(),
      }),
    );
    let provider: ProviderId;
    let image = q.mode === "image";
    let active: string | null = null;
    if (q.sessionId) {
      const row = ctx.sessions.require(q.sessionId);
      provider = row.provider;
      image = image || row.mode === "image";
      active = row.model_id;
    } else {
      const prefs = ctx.db.getSetting<Record<string, unknown>>("preferences");
      const p = (image ? prefs?.imageProvider : prefs?.provider) as ProviderId | undefined;
      provider = q.provider ?? (p && PROVIDER_IDS.includes(p) ? p : "codex");
    }
    const opts: { mode?: "image"; refresh?: boolean } = {};
    if (image) opts.mode = "image";
    if (q.refresh) opts.refresh = true;
    const models = await ctx.runtime.driver(provider).models(opts);
    return c.json({ models: models.map((m) => (active !== null ? { ...m, isActive: m.modelId === active } : m)) });
  };
}

export const providerRoutes: RouteModule = {
  name: "providers",
  register(app, ctx) {
    // Any change of credentials makes the next status list fresh.
    app.use("/api/providers/*", async (c, next) => {
      await next();
      if (c.req.method !== "GET") ctx.providers.invalidate();
    });
    app.get("/api/models", modelsQuery(ctx));

    app.get("/api/providers", async (c) => {
      const q = query(c, z.object({ refresh: z.enum(["true", "false", "1", "0"]).optional() }));
      const refresh = q.refresh === "true" || q.refresh === "1";
      return c.json({ providers: await ctx.providers.statuses(refresh) });
    });

    app.post("/api/providers/:id/setup", async (c) => {
      const id = param(c, "id");
      const b = await body(c, z.object({ action: z.enum(["install", "login"]), confirmed: z.literal(true) }));
      const driver = ctx.providers.cli.get(id as ProviderId);
      if (!driver) throw new ApiError(400, "setupUnsupported", "Only the command-line agents are set up in a terminal.");
      const st = await driver.status();
      if (b.action === "install" && !st.setup!.installCommand) {
        const guide = st.setup!.docsUrl ? ` Follow the set-up guide at ${st.setup!.docsUrl}.` : "";
        throw new ApiError(409, "installUnknown", `There is no installer command for ${st.name} here.${guide}`);
      }
      const cmds = (b.action === "install" ? [st.setup!.installCommand, st.setup!.loginCommand] : [st.setup!.loginCommand]).filter(Boolean);
      if (cmds.length === 0) throw new ApiError(409, "loginUnknown", `There is no sign-in command for ${st.name} here.`);
      const script = cmds.join(" && ") + '; printf "\\nPress Enter to close. "; read _';
      const term = TERMINALS.map((t) => ({ t, path: findExecutable(t.cmd) })).find((x) => x.path);
      if (!term) {
        throw new ApiError(409, "noTerminal", `No terminal program was found on this computer. Run this yourself: ${cmds.join(" && ")}`);
      }
      const child = spawn(term.path!, term.t.args(script), { detached: true, stdio: "ignore", env: childEnv() });
      child.on("error", () => {});
      child.unref();
      return c.json({ message: `A terminal is running ${cmds.join(" then ")}. Return here and choose Refresh status when it is done.` });
    });

    // The Codex sign-in as far as this computer shows it; POST reads it afresh.
    const codexAccount = async (refresh: boolean) => {
      const st = await ctx.providers.cli.get("codex")!.status();
      return {
        account: {
          installed: st.setup?.installed ?? false,
          authenticated: st.setup?.authenticated ?? null,
          allowance: st.allowance ?? null,
        },
      };
    };
    app.get("/api/providers/codex/account", async (c) => c.json(await codexAccount(false)));
    app.post("/api/providers/codex/account", async (c) => c.json(await codexAccount(true)));

    app.post("/api/providers/openrouter/key", async (c) => {
      const b = await body(c, z.object({ apiKey: z.string().max(512), remember: z.boolean().optional(), forget: z.boolean().optional() }));
      const keys = ctx.providers.openrouter.keys;
      const key = b.apiKey.trim();
      if (key === "") {
        if (b.forget) {
          if (!keys.persistentSupported) throw new ApiError(409, "noCredentialStore", "There is no system credential store to forget a key from.");
          if (!(await keys.forget())) throw new ApiError(502, "credentialStoreFailed", "The system credential store did not forget the key.");
        } else keys.setSession(null);
        return c.json({ ok: true });
      }
      if (!isStorableKey(key)) throw new ApiError(400, "invalidKey", "That does not look like an API key (1 to 512 printable characters without spaces).");
      if (b.remember) {
        if (!keys.persistentSupported) throw new ApiError(409, "noCredentialStore", "Keys cannot be saved here: the system credential store is not available.");
        if (!(await keys.save(key))) throw new ApiError(502, "credentialStoreFailed", "The system credential store did not save the key.");
        keys.setSession(null);
      } else keys.setSession(key);
      return c.json({ ok: true });
    });

    app.post("/api/providers/quorvex/request-code", async (c) => {
      const b = await body(c, z.object({ email: z.email().max(320) }));
      await quorvexCall(ctx.providers.quorvex, "POST", "/auth/request-code", { email: b.email }, false);
      return c.json({ ok: true });
    });

    app.post("/api/providers/quorvex/verify-code", async (c) => {
      const b = await body(c, z.object({ email: z.email().max(320), code: z.string().regex(/^\d{6}$/), remember: z.boolean().optional() }));
      const q = ctx.providers.quorvex;
      const data = await quorvexCall(q, "POST", "/auth/verify-code", { email: b.email, code: b.code }, false);
      const token = typeof data.token === "string" ? data.token : "";
      if (!isStorableKey(token)) throw new ApiError(502, "providerError", "Quorvex did not return a usable account token.");
      if (b.remember && q.keys.persistentSupported && (await q.keys.save(token))) q.keys.setSession(null);
      else q.keys.setSession(token);
      const user = (data.user ?? {}) as Record<string, unknown>;
      return c.json({ user: { email: typeof user.email === "string" ? user.email : b.email, credits: Number(user.credits) || 0 } });
    });

    app.post("/api/providers/quorvex/disconnect", async (c) => {
      const b = await body(c, z.object({ forget: z.boolean().optional() }));
      const keys = ctx.providers.quorvex.keys;
      keys.setSession(null);
      if (b.forget && keys.persistentSupported && !(await keys.forget())) {
        throw new ApiError(502, "credentialStoreFailed", "The system credential store did not forget the Quorvex token.");
      }
      return c.json({ ok: true });
    });

    app.get("/api/providers/quorvex/account", async (c) => {
      const data = await quorvexCall(ctx.providers.quorvex, "GET", "/account");
      const user = (data.user ?? {}) as Record<string, unknown>;
      return c.json({
        user: { email: typeof user.email === "string" ? user.email : "", credits: Number(user.credits) || 0 },
        subscriptions: Array.isArray(data.subscriptions) ? data.subscriptions : null,
        subscriptionError: Array.isArray(data.subscriptions) ? null : "Subscription details could not be read. Refresh to retry.",
      });
    });

    app.post("/api/providers/quorvex/checkout", async (c) => {
      const b = await body(c, z.object({ package: z.enum(["monthly_10", "topup_5", "topup_10", "topup_20"]) }));
      const data = await quorvexCall(ctx.providers.quorvex, "POST", "/checkout", { package: b.package });
      if (typeof data.url !== "string" || !/^https:\/\//.test(data.url)) {
        throw new ApiError(502, "providerError", "Stripe did not return a checkout link.");
      }
      return c.json({ url: data.url });
    });
  },
};
