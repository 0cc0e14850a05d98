import type { Hono } from "hono";
import type { Config } from "./config.ts";
import type { Db } from "./db.ts";
import type { EventBus } from "./bus.ts";
import type { Logger } from "./log.ts";
import type { ProjectStore } from "./projects.ts";
import type { SessionStore } from "./sessions.ts";
import type { Runtime } from "./runtime.ts";
import type { Providers } from "./providers.ts";
import type { TitleMaker } from "./titles.ts";

// What every route module gets: the configuration, storage, the event bus and the core services.
export interface ServerContext {
  config: Config;
  db: Db;
  bus: EventBus;
  log: Logger;
  projects: ProjectStore;
  sessions: SessionStore;
  runtime: Runtime;
  providers: Providers;
  titles: TitleMaker;
  hooks: Hooks;
  // The address we announced (http://127.0.0.1:<port>); set once listening succeeded.
  origin: () => string;
}

export type App = Hono;

export interface StoredAttachment {
  id: string;
  turnId: string;
  name: string;
  mediaType: string;
  kind: "image" | "file";
  url: string;
  width?: number;
  height?: number;
}

export interface WireAttachment {
  name: string;
  mediaType: string;
  base64: string;
  width?: number;
  height?: number;
}

// Extension points that other areas fill in at registration.
export interface Hooks {
  // Stores a message's attachments; without it they are passed to the agent but not kept.
  saveAttachments?: (sessionId: string, turnId: string, list: WireAttachment[]) => StoredAttachment[];
  // Extra keys of a session's Transcript (attachments, shellRuns, ...).
  transcriptParts: ((sessionId: string) => Record<string, unknown>)[];
}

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
