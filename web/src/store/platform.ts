// What the controller needs of the browser, behind one adapter so tests can give their own.

import { PREFS_STORAGE_KEY } from "../prefs/prefs";

/** Local-storage key of the preference keys changed here and not yet stored by the server. */
export const UNSYNCED_PREFS_STORAGE_KEY = "varquel.prefs.unsynced.v1";

export type TimerHandle = ReturnType<typeof setTimeout>;

export interface Platform {
  loadPrefs(): unknown;
  savePrefs(prefs: unknown): void;
  /** Names of preference keys whose newest values the server has not yet stored. */
  loadUnsyncedPrefs(): string[];
  saveUnsyncedPrefs(keys: string[]): void;
  readHash(): string;
  writeHash(hash: string): void;
  onHashChange(callback: () => void): () => void;
  now(): number;
  schedule(callback: () => void, delayMs: number): TimerHandle;
  cancel(handle: TimerHandle): void;
  focused(): boolean;
  /** Unsaved file edits kept across reloads (per project root and file). */
  loadFileDrafts?(): unknown;
  saveFileDrafts?(drafts: unknown): void;
  /** Asks before the page closes while `pending` says there is something to lose. */
  guardUnload?(pending: () => boolean): () => void;
}

/** Local-storage key of the unsaved file edits. */
export const FILE_DRAFTS_STORAGE_KEY = "varquel.fileDrafts.v1";

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function readJson(key: string): unknown {
  try {
    const text = storage()?.getItem(key);
    return text == null ? null : (JSON.parse(text) as unknown);
  } catch {
    return null;
  }
}

function writeJson(key: string, value: unknown): void {
  try {
    storage()?.setItem(key, JSON.stringify(value));
  } catch {
    // storage full or unavailable: the value lives on in memory
  }
}

export const browserPlatform: Platform = {
  loadPrefs: () => readJson(PREFS_STORAGE_KEY),
  savePrefs: (prefs) => writeJson(PREFS_STORAGE_KEY, prefs),
  loadUnsyncedPrefs: () => {
    const value = readJson(UNSYNCED_PREFS_STORAGE_KEY);
    return Array.isArray(value) ? value.filter((k): k is string => typeof k === "string") : [];
  },
  saveUnsyncedPrefs: (keys) => {
    if (keys.length > 0) writeJson(UNSYNCED_PREFS_STORAGE_KEY, keys);
    else {
      try {
        storage()?.removeItem(UNSYNCED_PREFS_STORAGE_KEY);
      } catch {
        // ignored, as for every storage failure
      }
    }
  },
  readHash: () => window.location.hash,
  writeHash: (hash) => {
    if (hash) {
      window.location.hash = hash;
    } else if (window.location.hash) {
      window.history.pushState(null, "", window.location.pathname + window.location.search);
    }
  },
  onHashChange: (callback) => {
    window.addEventListener("hashchange", callback);
    window.addEventListener("popstate", callback);
    return () => {
      window.removeEventListener("hashchange", callback);
      window.removeEventListener("popstate", callback);
    };
  },
  now: () => Date.now(),
  schedule: (callback, delayMs) => setTimeout(callback, delayMs),
  cancel: (handle) => clearTimeout(handle),
  focused: () => (typeof document === "undefined" ? false : document.hasFocus()),
  loadFileDrafts: () => readJson(FILE_DRAFTS_STORAGE_KEY),
  saveFileDrafts: (drafts) => writeJson(FILE_DRAFTS_STORAGE_KEY, drafts),
  guardUnload: (pending) => {
    if (typeof window === "undefined") return () => undefined;
    const onUnload = (event: BeforeUnloadEvent) => {
      if (!pending()) return;
      event.preventDefault();
      event.returnValue = "";
    };
    window.addEventListener("beforeunload", onUnload);
    return () => window.removeEventListener("beforeunload", onUnload);
  },
};
