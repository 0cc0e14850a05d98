import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import type { Db } from "./db.ts";
import type { SessionStore } from "./sessions.ts";
import type { Providers } from "./providers.ts";
import type { Logger } from "./log.ts";

export interface TitleSettings {
  enabled: boolean;
  modelId: string | null;
}

const TIMEOUT_MS = 20_000;

// Thread titles. Every thread is first titled with its first prompt; when titles are on, the Muse
// agent (with the chosen title model, or its own default) is asked once for a short title, which
// replaces the prompt title unless the user renamed the thread meanwhile. Off makes no calls.
export class TitleMaker {
  constructor(
    private db: Db,
    private sessions: SessionStore,
    private providers: Providers,
    private log: Logger,
  ) {}

  settings(): TitleSettings {
    return { enabled: true, modelId: null, ...(this.db.getSetting<TitleSettings>("titleSettings") ?? {}) };
  }

  save(patch: Partial<TitleSettings>): TitleSettings {
    return this.db.tx(() => {
      const cur = this.settings();
      const next = { enabled: patch.enabled ?? cur.enabled, modelId: patch.modelId !== undefined ? patch.modelId : cur.modelId };
      this.db.setSetting("titleSettings", next);
      return next;
    });
  }

  firstPrompt(sessionId: string, prompt: string): void {
    const s = this.settings();
    if (!s.enabled) return;
    const muse = this.providers.cli.get("muse");
    const exe = muse?.executable();
    if (!muse || !exe) return;
    const child = spawn(exe, muse.args(), { stdio: ["pipe", "pipe", "ignore"], env: muse.childEnv() });
    const timer = setTimeout(() => child.kill("SIGKILL"), TIMEOUT_MS);
    let title: string | null = null;
    createInterface({ input: child.stdout! }).on("line", (line) => {
      try {
        const v = JSON.parse(line) as { title?: unknown };
        if (typeof v.title === "string") title = v.title.replace(/\s+/g, " ").trim().slice(0, 120);
      } catch {
        // not a JSON line
      }
    });
    child.on("error", () => clearTimeout(timer));
    child.on("close", () => {
      clearTimeout(timer);
      if (!title) return;
      try {
        const row = this.sessions.row(sessionId);
        if (row?.title_source !== "prompt") return; // renamed by the user meanwhile
        this.sessions.update(sessionId, { title, titleSource: "generated" });
        this.sessions.notifyChanged();
      } catch (e) {
        this.log.warn("could not store a generated title", { error: (e as Error).message });
      }
    });
    child.stdin!.on("error", () => {});
    child.stdin!.end(JSON.stringify({ type: "title", text: prompt.slice(0, 4000), modelId: s.modelId }) + "\n");
  }
}
