// A platform adapter over memory, for tests and for running the controller outside a browser.
// Timers are the global ones, so fake timers drive them.

import type { Platform, TimerHandle } from "./platform";

export interface MemoryPlatform extends Platform {
  storedPrefs: unknown;
  unsyncedPrefs: string[];
  hash: string;
  /** Every hash written, in order. */
  written: string[];
  /** Calls the hash-change callbacks as the browser would after the user changed the address. */
  userNavigates(hash: string): void;
  hasFocus: boolean;
  storedFileDrafts: unknown;
}

export function memoryPlatform(initial: { prefs?: unknown; unsynced?: string[]; hash?: string } = {}): MemoryPlatform {
  const callbacks = new Set<() => void>();
  const p: MemoryPlatform = {
    storedPrefs: initial.prefs === undefined ? null : structuredClone(initial.prefs),
    unsyncedPrefs: initial.unsynced ?? [],
    hash: initial.hash ?? "",
    written: [],
    hasFocus: true,
    loadPrefs: () => (p.storedPrefs === null ? null : structuredClone(p.storedPrefs)),
    savePrefs: (prefs) => {
      p.storedPrefs = structuredClone(prefs);
    },
    loadUnsyncedPrefs: () => [...p.unsyncedPrefs],
    saveUnsyncedPrefs: (keys) => {
      p.unsyncedPrefs = [...keys];
    },
    readHash: () => p.hash,
    writeHash: (hash) => {
      p.hash = hash;
      p.written.push(hash);
    },
    onHashChange: (callback) => {
      callbacks.add(callback);
      return () => callbacks.delete(callback);
    },
    userNavigates: (hash) => {
      p.hash = hash;
      for (const cb of [...callbacks]) cb();
    },
    now: () => Date.now(),
    schedule: (callback, delayMs): TimerHandle => setTimeout(callback, delayMs),
    cancel: (handle) => clearTimeout(handle),
    focused: () => p.hasFocus,
    storedFileDrafts: null,
    loadFileDrafts: () => (p.storedFileDrafts === null ? null : structuredClone(p.storedFileDrafts)),
    saveFileDrafts: (drafts) => {
      p.storedFileDrafts = structuredClone(drafts);
    },
  };
  return p;
}
