// The shared part of the scripted test agents: an Agent Client Protocol agent on standard input
// and output, written with the protocol's SDK. It keeps sessions in memory (session/load accepts
// any id, as an agent that stored it would), offers a model option, and hands each prompt to the
// script with a small context. For tests only.
import { agent, ndJsonStream, RequestError } from "@agentclientprotocol/sdk/unstable";
import { Readable, Writable } from "node:stream";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export { RequestError };
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function serveAgent({ name, models, ext = {}, prompt }) {
  const sessions = new Map();
  let stubborn = false;
  const pidDir = process.env.SCRIPTED_AGENT_PID_DIR;
  if (pidDir) {
    mkdirSync(pidDir, { recursive: true });
    writeFileSync(join(pidDir, String(process.pid)), name);
  }
  const modelOption = (s) => ({
    type: "select",
    id: "model",
    name: "Model",
    category: "model",
    currentValue: s.model,
    options: models.map((m) => ({ value: m.id, name: m.label, ...(m.description ? { description: m.description } : {}), ...(m.contextLimit ? { _meta: { ostravine: { contextLimit: m.contextLimit } } } : {}) })),
  });
  const open = (sessionId, cwd) => {
    const s = { sessionId, cwd, model: models[0].id, prompts: 0, inbox: [], wake: null, cancelled: false };
    sessions.set(sessionId, s);
    return s;
  };
  const session = (id) => {
    const s = sessions.get(id);
    if (!s) throw RequestError.sessionNotFound(id);
    return s;
  };
  const needsLogin = () => {
    if (process.env.SCRIPTED_AGENT_LOGIN === "required") throw RequestError.authRequired(undefined, "Sign in with the login command first.");
  };
  const push = (id, msg) => {
    const s = sessions.get(id);
    if (!s) return;
    s.inbox.push(msg);
    s.wake?.();
  };

  const app = agent({ name })
    .onRequest("initialize", () => ({
      protocolVersion: 1,
      agentCapabilities: { loadSession: process.env.SCRIPTED_AGENT_NO_LOAD !== "1", promptCapabilities: { image: true, embeddedContext: true }, _meta: { ostravine: ext } },
      authMethods: [{ id: "login", name: "Log in", description: "Run the login command" }],
      agentInfo: { name, version: "0.0.0" },
    }))
    .onRequest("session/new", ({ params }) => {
      needsLogin();
      const s = open(`${name}-${Math.random().toString(36).slice(2, 10)}`, params.cwd);
      return { sessionId: s.sessionId, configOptions: [modelOption(s)] };
    })
    .onRequest("session/load", ({ params }) => {
      needsLogin();
      const s = open(params.sessionId, params.cwd);
      s.loaded = true;
      return { configOptions: [modelOption(s)] };
    })
    .onRequest("session/set_config_option", ({ params }) => {
      const s = session(params.sessionId);
      if (params.configId !== "model" || !models.some((m) => m.id === params.value)) throw RequestError.invalidParams(undefined, "unknown option");
      s.model = params.value;
      return { configOptions: [modelOption(s)] };
    })
    .onNotification("session/cancel", ({ params }) => {
      const s = sessions.get(params.sessionId);
      if (!s) return;
      s.cancelled = true;
      s.wake?.();
    })
    .onNotification("_ostravine/steer", (p) => p, ({ params }) => push(params.sessionId, { type: "steer", text: params.prompt.map((b) => b.text ?? "").join("") }))
    .onNotification("_ostravine/control", (p) => p, ({ params }) => push(params.sessionId, { type: "control", control: params.control }))
    .onRequest("session/prompt", async ({ params, client }) => {
      const s = session(params.sessionId);
      s.prompts++;
      s.cancelled = false;
      const text = params.prompt.filter((b) => b.type === "text").map((b) => b.text).join("");
      if (text.includes("[stubborn]")) stubborn = true;
      const meta = params._meta?.ostravine ?? {};
      const update = (u) => client.notify("session/update", { sessionId: s.sessionId, update: u });
      const ctx = {
        session: s,
        text,
        blocks: params.prompt,
        meta,
        turnId: meta.turnId ?? "turn",
        purpose: meta.purpose,
        client,
        update,
        say: async (t, messageId = "a") => update({ sessionUpdate: "agent_message_chunk", messageId, content: { type: "text", text: t } }),
        msp: (method, p) => client.notify("_ostravine/msp", { sessionId: s.sessionId, method, params: p }),
        cancelled: () => s.cancelled,
        // The next steer or control message, or null once the prompt is cancelled.
        async next(type) {
          for (;;) {
            if (s.cancelled) return null;
            const i = s.inbox.findIndex((m) => m.type === type);
            if (i >= 0) return s.inbox.splice(i, 1)[0];
            await new Promise((r) => {
              s.wake = r;
              setTimeout(r, 50);
            });
          }
        },
        take(type) {
          const i = s.inbox.findIndex((m) => m.type === type);
          return i >= 0 ? s.inbox.splice(i, 1)[0] : null;
        },
      };
      const r = await prompt(ctx);
      return typeof r === "string" ? { stopReason: r } : r;
    });

  const conn = app.connect(ndJsonStream(Writable.toWeb(process.stdout), Readable.toWeb(process.stdin)));
  // Standard input closed: the client is gone, and so are we (unless told to be stubborn, which
  // leaves the server's watchdog to end us).
  conn.closed.then(() => {
    if (!stubborn) process.exit(0);
    setInterval(() => {}, 1000);
  });
}
