import type { Db } from "./db.ts";
import type { SessionStore } from "./sessions.ts";
import type { Providers } from "./providers.ts";
import type { Logger } from "./log.ts";

export interface TitleSettings {
  enabled: boolean;
  modelId: string | null;
}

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
    if (!muse?.executable()) return;
    const text = `Write a short title (at most six words, no quotes) for a conversation that begins with this message. Reply with the title only.\n\n${prompt.slice(0, 4000)}`;
    void muse.complete(text, s.modelId, { type: "title", text: prompt.slice(0, 4000) }).then((reply) => {
      const title = reply?.replace(/\s+/g, " ").trim().replace(/^["'“]+|["'”.]+$/g, "").slice(0, 120);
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
  }
}
