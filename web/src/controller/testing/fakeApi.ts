// A stand-in for the ApiClient in controller tests: every call is recorded, answered by a handler
// that a test can replace, or held until the test settles it. The stream handler the controller
// subscribes is kept so tests can push stream messages.

import type { ApiClient } from "../../api/client";
import { VarquelError } from "../../api/errors";
import { vi } from "vitest";
import type { Environment, Session, StreamMessage } from "../../api/types";

export interface Call {
  method: string;
  args: unknown[];
}

export interface Held<T = unknown> {
  args: unknown[];
  resolve(value: T): void;
  reject(error: unknown): void;
}

type Handler = (...args: any[]) => unknown;

export const museEnv: Environment = { platform: "linux", museFound: true, multiProvider: true };

export function session(sessionId: string, patch: Partial<Session> = {}): Session {
  return {
    sessionId,
    cwd: "/srv/app",
    title: sessionId,
    mode: "project",
    createdAt: "2026-01-01T00:00:00.000Z",
    activityAt: "2026-01-01T00:00:00.000Z",
    live: null,
    ...patch,
  };
}

export function failure(message: string, kind: string | null = null, status = 409): VarquelError {
  return new VarquelError(message, status, kind);
}

export class FakeApi {
  readonly calls: Call[] = [];
  handlers: Record<string, Handler> = {
    getPreferences: () => ({}),
    savePreferences: () => undefined,
    probeEnvironment: () => museEnv,
    listProjects: () => [],
    listSessions: () => [],
    discover: () => undefined,
    listModels: () => [],
    getTitleSettings: () => ({ enabled: true, modelId: null }),
    planUsage: () => null,
    listProviders: () => [],
    listSkills: () => ({ skills: [], error: null }),
  };
  private streamHandler: ((message: StreamMessage) => void) | null = null;

  /** The fake as the controller sees it. */
  readonly client: ApiClient;

  constructor() {
    const sync: Record<string, Handler> = {
      subscribe: (handler: (message: StreamMessage) => void) => {
        this.streamHandler = handler;
        return () => {
          if (this.streamHandler === handler) this.streamHandler = null;
        };
      },
      assetUrl: (url: string) => `http://127.0.0.1:9/${url.replace(/^\//, "")}`,
      fileUrl: (cwd: string, path: string) => `/api/files/raw?${new URLSearchParams({ cwd, path })}`,
    };
    this.client = new Proxy({} as ApiClient, {
      get: (_target, prop) => {
        if (typeof prop !== "string" || prop === "then") return undefined;
        if (prop in sync) return sync[prop];
        return (...args: unknown[]) => {
          this.calls.push({ method: prop, args });
          const handler = this.handlers[prop];
          if (!handler) return Promise.reject(new Error(`unexpected call ${prop}`));
          return Promise.resolve().then(() => handler(...args));
        };
      },
    });
  }

  on(method: string, handler: Handler): this {
    this.handlers[method] = handler;
    return this;
  }

  /** Holds every later call of the method until the test settles it. */
  hold<T = unknown>(method: string): Held<T>[] {
    const held: Held<T>[] = [];
    this.handlers[method] = (...args: unknown[]) =>
      new Promise<T>((resolve, reject) => held.push({ args, resolve, reject }));
    return held;
  }

  emit(message: StreamMessage): void {
    if (!this.streamHandler) throw new Error("nobody subscribed to the stream");
    this.streamHandler(message);
  }

  /** The methods called, in order, optionally only those named. */
  names(...only: string[]): string[] {
    return this.calls.map((c) => c.method).filter((m) => only.length === 0 || only.includes(m));
  }

  callsOf(method: string): unknown[][] {
    return this.calls.filter((c) => c.method === method).map((c) => c.args);
  }
}

/** Lets every settled promise and every due zero-delay timer run (under fake timers). */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await vi.advanceTimersByTimeAsync(0);
}
