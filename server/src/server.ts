import type { Hono } from "hono";
import type { Config } from "./config.ts";
import { Db } from "./db.ts";
import { EventBus } from "./bus.ts";
import { log } from "./log.ts";
import { ProjectStore } from "./projects.ts";
import { SessionStore } from "./sessions.ts";
import { AuthSessions } from "./auth.ts";
import { createApp } from "./app.ts";
import { routeModules } from "./routes/index.ts";
import type { ServerContext } from "./context.ts";
import { Runtime } from "./runtime.ts";
import { createProviders } from "./providers.ts";
import { TitleMaker } from "./titles.ts";

export interface RunningServer {
  app: Hono;
  ctx: ServerContext;
  listening(port: number): void;
}

// Builds everything that does not need the port; `listening` completes it once bound.
export function startServer(config: Config, db: Db = new Db(config.dataDir)): RunningServer {
  const bus = new EventBus();
  let port = 0;
  const projects = new ProjectStore(db);
  const sessions = new SessionStore(db, bus);
  const providers = createProviders(config);
  for (const d of providers.cli.values()) {
    d.version = config.version;
    d.sessionIds = {
      get: (id) => db.getSetting<string>(`agentSession:${id}`) ?? null,
      set: (id, v) => db.setSetting(`agentSession:${id}`, v),
    };
  }
  const runtime = new Runtime(db, sessions, providers.drivers, log);
  runtime.bus = bus;
  runtime.onAllowance = (_provider, reading) => {
    bus.publish({ type: "plan-usage", usage: { observedAtMs: reading.observedAtMs } });
  };
  const titles = new TitleMaker(db, sessions, providers, log);
  runtime.onFirstPrompt = (id, prompt) => titles.firstPrompt(id, prompt);
  const ctx: ServerContext = {
    config,
    db,
    bus,
    log,
    projects,
    sessions,
    runtime,
    providers,
    titles,
    hooks: { transcriptParts: [] },
    origin: () => `http://127.0.0.1:${port}`,
  };
  const authSessions = new AuthSessions();
  const app = createApp({
    ctx,
    modules: routeModules(authSessions),
    authSessions,
    hosts: () => (port === 0 ? [] : [`127.0.0.1:${port}`]),
  });
  runtime.recover();
  return {
    app,
    ctx,
    listening(p) {
      port = p;
    },
  };
}
