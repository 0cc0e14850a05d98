// Keeping the preferences: in the store, in local storage, and mirrored to the server one write
// at a time, with a failed write retried on the next change or after the stream recovers.

import type { AppState } from "../store/state";
import type { Platform, TimerHandle } from "../store/platform";
import type { Store } from "../store/store";
import { preferenceKeys, sanitizePreferences, type PreferenceKey, type PreferencePatch, type Preferences } from "./prefs";

export interface PreferenceServer {
  getPreferences?: () => Promise<unknown>;
  savePreferences?: (patch: Record<string, unknown>) => Promise<void>;
}

export interface PreferenceSyncHost {
  store: Store<AppState>;
  client: PreferenceServer;
  platform: Platform;
  toast: (tone: "info" | "error", title: string, detail?: string) => void;
}

export const LOCAL_SAVE_DELAY_MS = 400;
export const SEEN_THROTTLE_MS = 2000;

function pick(prefs: Preferences, keys: Iterable<PreferenceKey>): PreferencePatch {
  const out: Record<string, unknown> = {};
  for (const k of keys) out[k] = prefs[k];
  return out as PreferencePatch;
}

export class PreferenceSync {
  /** The chain of server writes, so they run one at a time in call order. */
  preferenceWrites: Promise<void> = Promise.resolve();
  /** The patch of the last failed write, merged into the next one. */
  preferenceRetry: PreferencePatch = {};
  /** Whether the failure toast was shown since the last successful write. */
  preferenceSaveFailed = false;
  saveHandle: TimerHandle | null = null;

  /**
   * Keys changed here whose newest value the server has not stored, with a change counter each.
   * Kept in local storage too, so a reload before the retry still uploads them, and the server's
   * older copy never reverts them.
   */
  private readonly unsynced = new Map<PreferenceKey, number>();

  constructor(private readonly host: PreferenceSyncHost) {
    const known = new Set<string>(preferenceKeys);
    for (const key of host.platform.loadUnsyncedPrefs()) {
      if (known.has(key)) this.unsynced.set(key as PreferenceKey, 1);
    }
    if (this.unsynced.size > 0) this.preferenceRetry = pick(this.prefs(), this.unsynced.keys());
  }

  private prefs(): Preferences {
    return this.host.store.get().prefs;
  }

  private saveUnsynced(): void {
    this.host.platform.saveUnsyncedPrefs([...this.unsynced.keys()]);
  }

  /** Writes the current preferences to local storage. */
  saveLocal(): void {
    this.host.platform.savePrefs(this.prefs());
  }

  /** Merges the patch (unchecked), stores it locally at once and again shortly, and sends it. */
  setPrefs(patch: PreferencePatch): void {
    this.host.store.set((s) => ({ ...s, prefs: { ...s.prefs, ...patch } }));
    this.saveLocal();
    void this.persistPreferences(patch);
    if (this.saveHandle === null) {
      this.saveHandle = this.host.platform.schedule(() => {
        this.saveHandle = null;
        this.saveLocal();
      }, LOCAL_SAVE_DELAY_MS);
    }
  }

  /** Queues a server write of the patch merged over the last failed one. */
  persistPreferences(patch: PreferencePatch): Promise<void> {
    const save = this.host.client.savePreferences;
    if (typeof save !== "function") return this.preferenceWrites;
    const keys = Object.keys(patch) as PreferenceKey[];
    if (keys.length > 0) {
      for (const k of keys) this.unsynced.set(k, (this.unsynced.get(k) ?? 0) + 1);
      this.saveUnsynced();
    }
    this.preferenceWrites = this.preferenceWrites.then(async () => {
      const merged: PreferencePatch = { ...this.preferenceRetry, ...patch };
      const sent = Object.keys(merged) as PreferenceKey[];
      if (sent.length === 0) return;
      const counters = new Map(sent.map((k) => [k, this.unsynced.get(k)]));
      try {
        await save.call(this.host.client, merged as Record<string, unknown>);
        this.preferenceRetry = {};
        this.preferenceSaveFailed = false;
        for (const k of sent) if (this.unsynced.get(k) === counters.get(k)) this.unsynced.delete(k);
        this.saveUnsynced();
      } catch {
        this.preferenceRetry = merged;
        if (!this.preferenceSaveFailed) {
          this.preferenceSaveFailed = true;
          this.host.toast(
            "error",
            "Settings backup failed",
            "Settings remain in this window's local storage. Will retry on reconnect or your next settings change.",
          );
        }
      }
    });
    return this.preferenceWrites;
  }

  /** Brings in the server's copy at boot; changes the server never stored are uploaded first. */
  async adoptServerCopy(): Promise<void> {
    const get = this.host.client.getPreferences;
    if (typeof get !== "function") return;
    try {
      if (Object.keys(this.preferenceRetry).length > 0) await this.persistPreferences({});
      const server = await get.call(this.host.client);
      if (server === null || server === undefined) {
        void this.persistPreferences(pick(this.prefs(), preferenceKeys));
      } else {
        this.host.store.set((s) => {
          const merged = sanitizePreferences(server, s.prefs) as unknown as Record<string, unknown>;
          for (const k of this.unsynced.keys()) merged[k] = s.prefs[k];
          return { ...s, prefs: merged as unknown as Preferences };
        });
      }
      this.saveLocal();
    } catch {
      this.host.toast("info", "Using local settings", "Could not read the settings backup from Ostravine's data folder.");
    }
  }

  /** Notes that the user saw the session now; within 2 s of the last note nothing happens unless forced. */
  markSeen(sessionId: string, force = false): void {
    const now = this.host.platform.now();
    const seen = this.prefs().lastSeen;
    const last = seen[sessionId];
    if (!force && typeof last === "string" && now - Date.parse(last) < SEEN_THROTTLE_MS) return;
    this.setPrefs({ lastSeen: { ...seen, [sessionId]: new Date(now).toISOString() } });
  }

  /** Cancels the pending local save and writes the preferences once more. */
  dispose(): void {
    if (this.saveHandle !== null) this.host.platform.cancel(this.saveHandle);
    this.saveHandle = null;
    this.saveLocal();
  }
}
