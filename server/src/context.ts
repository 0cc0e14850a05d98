import type { Hono } from "hono";
import type { Config } from "./config.ts";
import type { Db } from "./db.ts";
import type { EventBus } from "./bus.ts";
import type { Logger } from "./log.ts";
import type { ProjectStore } from "./projects.ts";
import type { SessionStore } from "./sessions.ts";

// What every route module gets: the configuration, storage, the event bus and the core services.
export interface ServerContext {
  config: Config;
  db: Db;
  bus: EventBus;
  log: Logger;
  projects: ProjectStore;
  sessions: SessionStore;
  // The address we announced (http://127.0.0.1:<port>); set once listening succeeded.
  origin: () => string;
}

export type App = Hono;

export interface RouteModule {
  name: string;
  register(app: App, ctx: ServerContext): void;
  // GET paths that the page loads directly (img, video, iframe): the cookie session is accepted
  // there besides the bearer header.
  cookiePaths?: RegExp[];
  // Larger body limits for particular paths (the default is DEFAULT_BODY_LIMIT).
  bodyLimits?: { path: string; maxBytes: number }[];
}

export const DEFAULT_BODY_LIMIT = 1024 * 1024;
