// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { memoryPlatform, type MemoryPlatform } from "../store/memoryPlatform";
import { initialAppState, type AppState } from "../store/state";
import { Store } from "../store/store";
import { defaultPreferences, preferenceKeys, sanitizePreferences, type Preferences } from "./prefs";
import { PreferenceSync, type PreferenceServer } from "./sync";

const BASE = "2026-01-01T00:00:00.000Z";
const defaults = defaultPreferences(BASE);

describe("sanitizePreferences", () => {
  it("has exactly the 31 keys", () => {
    expect(preferenceKeys).toHaveLength(31);
    expect(Object.keys(defaults).sort()).toEqual([...preferenceKeys].sort());
  });

  type Row = [string, Record<string, unknown>, Partial<Preferences>];
  const rows: Row[] = [
    ["sidebarWidth 219 is replaced", { sidebarWidth: 219 }, { sidebarWidth: 284 }],
    ["sidebarWidth 481 is replaced", { sidebarWidth: 481 }, { sidebarWidth: 284 }],
    ["sidebarWidth 220 is kept", { sidebarWidth: 220 }, { sidebarWidth: 220 }],
    ["sidebarWidth 480 is kept", { sidebarWidth: 480 }, { sidebarWidth: 480 }],
    ["zoom 0.69", { zoom: 0.69 }, { zoom: 1 }],
    ["zoom as text", { zoom: "1" }, { zoom: 1 }],
    ["zoom NaN-ish", { zoom: null }, { zoom: 1 }],
    ["zoom 0.7", { zoom: 0.7 }, { zoom: 0.7 }],
    ["zoom 2", { zoom: 2 }, { zoom: 2 }],
    ["filesWidth bounds", { filesWidth: 1201 }, { filesWidth: 480 }],
    ["effort ultra reads as max", { effort: "ultra" }, { effort: "max" }],
    ["effort unknown", { effort: "huge" }, { effort: null }],
    [
      "providerEfforts ultra reads as max",
      { providerEfforts: { codex: "ultra", muse: null } },
      { providerEfforts: { codex: "max", muse: null } },
    ],
    ["providerEfforts with an unknown provider is replaced whole", { providerEfforts: { codex: "low", gpt: "low" } }, { providerEfforts: {} }],
    ["providerModels values", { providerModels: { muse: "m", codex: null } }, { providerModels: { muse: "m", codex: null } }],
    ["providerModels bad value", { providerModels: { muse: 3 } }, { providerModels: {} }],
    ["providerModes", { providerModes: { muse: "allowAll" } }, { providerModes: { muse: "allowAll" } }],
    ["providerModes bad mode", { providerModes: { muse: "yolo" } }, { providerModes: {} }],
    ["provider", { provider: "openrouter" }, { provider: "openrouter" }],
    ["provider unknown", { provider: "other" }, { provider: "codex" }],
    ["imageProvider muse is not allowed", { imageProvider: "muse" }, { imageProvider: "codex" }],
    ["theme", { theme: "dark" }, { theme: "dark" }],
    ["codeTheme", { codeTheme: "ayu" }, { codeTheme: "ayu" }],
    ["codeTheme unknown", { codeTheme: "solarized" }, { codeTheme: "varquel" }],
    ["lists check every element", { collapsedCards: ["a", 1] }, { collapsedCards: [] }],
    ["continuations values must be texts", { continuations: { a: "b", c: 1 } }, { continuations: {} }],
    ["lastSeen any object", { lastSeen: { s: 5 } }, { lastSeen: { s: 5 } as unknown as Record<string, string> }],
    ["lastSeen not a list", { lastSeen: [] }, { lastSeen: {} }],
    ["baseline must parse", { baseline: "yesterday" }, { baseline: BASE }],
    ["baseline valid", { baseline: "2025-05-05T00:00:00.000Z" }, { baseline: "2025-05-05T00:00:00.000Z" }],
    ["booleans", { notifications: "true", autoUpdate: false }, { notifications: false, autoUpdate: false }],
    ["nullable texts", { lastProject: "/p", defaultModelId: 4 }, { lastProject: "/p", defaultModelId: null }],
    ["defaultMode", { defaultMode: "denyUnmatched" }, { defaultMode: "denyUnmatched" }],
  ];
  it.each(rows)("%s", (_n, stored, expected) => {
    expect(sanitizePreferences(stored, defaults)).toMatchObject(expected);
  });

  it("drops unknown keys, and a value that is not an object gives the fallback", () => {
    expect(sanitizePreferences({ bogus: 1 }, defaults)).toEqual(defaults);
    for (const v of [null, "x", 3, [1]]) expect(sanitizePreferences(v, defaults)).toBe(defaults);
  });

  it("keeps the last 300 dismissed turn errors", () => {
    const list = Array.from({ length: 305 }, (_, i) => `s:${i}`);
    const out = sanitizePreferences({ dismissedTurnErrors: list }, defaults).dismissedTurnErrors;
    expect(out).toHaveLength(300);
    expect(out[0]).toBe("s:5");
  });

  it("a server copy wins key by key over the local one", () => {
    const local = { ...defaults, zoom: 1.2, theme: "light" as const };
    expect(sanitizePreferences({ theme: "dark", zoom: 9 }, local)).toMatchObject({ theme: "dark", zoom: 1.2 });
  });
});

// ---------------------------------------------------------------------------------------------

interface FakeServer extends PreferenceServer {
  copy: unknown;
  down: boolean;
  readFails: boolean;
  patches: Array<Record<string, unknown>>;
}

function fakeServer(copy: unknown = null): FakeServer {
  const s: FakeServer = {
    copy,
    down: false,
    readFails: false,
    patches: [],
    getPreferences: async () => {
      if (s.readFails) throw new Error("unreadable");
      return s.copy;
    },
    savePreferences: async (patch) => {
      s.patches.push(patch);
      if (s.down) throw new Error("down");
      s.copy = { ...(s.copy as object), ...patch };
    },
  };
  return s;
}

function setup(server: PreferenceServer, platform: MemoryPlatform = memoryPlatform()) {
  const local = sanitizePreferences(platform.loadPrefs(), defaults);
  const store = new Store<AppState>(initialAppState(local));
  const toasts: Array<[string, string, string | undefined]> = [];
  const sync = new PreferenceSync({ store, client: server, platform, toast: (tone, title, detail) => toasts.push([tone, title, detail]) });
  return { store, sync, toasts, platform };
}

describe("PreferenceSync", () => {
  beforeEach(() => vi.useFakeTimers({ now: Date.parse("2026-02-01T10:00:00.000Z") }));
  afterEach(() => vi.useRealTimers());

  it("setPrefs merges, writes local storage at once and 400 ms later, and patches the server", async () => {
    const server = fakeServer({});
    const { store, sync, platform } = setup(server);
    sync.setPrefs({ theme: "dark" });
    expect(store.get().prefs.theme).toBe("dark");
    expect((platform.storedPrefs as Preferences).theme).toBe("dark");
    store.set((s) => ({ ...s, prefs: { ...s.prefs, zoom: 1.5 } }));
    await vi.advanceTimersByTimeAsync(400);
    expect((platform.storedPrefs as Preferences).zoom).toBe(1.5);
    expect(server.patches).toEqual([{ theme: "dark" }]);
    expect(platform.unsyncedPrefs).toEqual([]);
  });

  it("three changes while the server is down give one toast; after recovery one PATCH carries all three", async () => {
    const server = fakeServer({});
    server.down = true;
    const { sync, toasts } = setup(server);
    sync.setPrefs({ theme: "dark" });
    sync.setPrefs({ zoom: 1.2 });
    sync.setPrefs({ groupBy: "status" });
    await sync.preferenceWrites;
    expect(toasts).toEqual([
      [
        "error",
        "Settings backup failed",
        "Settings remain in this window's local storage. Will retry on reconnect or your next settings change.",
      ],
    ]);
    server.down = false;
    server.patches = [];
    await sync.persistPreferences({});
    expect(server.patches).toEqual([{ theme: "dark", zoom: 1.2, groupBy: "status" }]);
    expect(sync.preferenceSaveFailed).toBe(false);
    await sync.persistPreferences({});
    expect(server.patches).toHaveLength(1);
  });

  it("writes run one at a time in call order", async () => {
    const order: string[] = [];
    let release = () => {};
    const server: PreferenceServer = {
      savePreferences: (patch) => {
        order.push(`start ${Object.keys(patch).join()}`);
        return new Promise<void>((r) => (release = () => (order.push("end"), r())));
      },
    };
    const { sync } = setup(server);
    sync.setPrefs({ theme: "dark" });
    sync.setPrefs({ zoom: 2 });
    await vi.advanceTimersByTimeAsync(0);
    expect(order).toEqual(["start theme"]);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(order).toEqual(["start theme", "end", "start zoom"]);
  });

  describe("at boot", () => {
    it("a server copy wins for its valid keys and is written locally", async () => {
      const server = fakeServer({ theme: "dark", zoom: "bad" });
      const { store, sync, platform } = setup(server, memoryPlatform({ prefs: { ...defaults, zoom: 1.35 } }));
      await sync.adoptServerCopy();
      expect(store.get().prefs).toMatchObject({ theme: "dark", zoom: 1.35 });
      expect(platform.storedPrefs).toMatchObject({ theme: "dark", zoom: 1.35 });
      expect(server.patches).toEqual([]);
    });

    it("without a server copy the whole local copy is uploaded", async () => {
      const server = fakeServer(null);
      const { sync } = setup(server);
      await sync.adoptServerCopy();
      await sync.preferenceWrites;
      expect(Object.keys(server.patches[0]).sort()).toEqual([...preferenceKeys].sort());
    });

    it("an unreadable server copy shows the info toast and keeps the local copy", async () => {
      const server = fakeServer({ theme: "dark" });
      server.readFails = true;
      const { store, sync, toasts } = setup(server);
      await sync.adoptServerCopy();
      expect(store.get().prefs.theme).toBe("system");
      expect(toasts).toEqual([["info", "Using local settings", "Could not read the settings backup from Ostravine's data folder."]]);
    });

    it("a change the server never stored survives a reload and is uploaded before the server copy is adopted", async () => {
      const server = fakeServer({ theme: "light" });
      server.down = true;
      const first = setup(server);
      first.sync.setPrefs({ theme: "dark" });
      await first.sync.preferenceWrites;
      expect(first.platform.unsyncedPrefs).toEqual(["theme"]);

      // The page reloads with the server reachable again.
      server.down = false;
      server.patches = [];
      const second = setup(server, memoryPlatform({ prefs: first.platform.storedPrefs, unsynced: first.platform.unsyncedPrefs }));
      await second.sync.adoptServerCopy();
      expect(server.patches).toEqual([{ theme: "dark" }]);
      expect(second.store.get().prefs.theme).toBe("dark");
      expect(second.platform.unsyncedPrefs).toEqual([]);
    });

    it("while the server still cannot store them, such changes keep their local values", async () => {
      const server = fakeServer({ theme: "light", zoom: 1.1 });
      server.down = true;
      const { store, sync } = setup(server, memoryPlatform({ prefs: { ...defaults, theme: "dark" }, unsynced: ["theme", "nope"] }));
      await sync.adoptServerCopy();
      expect(store.get().prefs).toMatchObject({ theme: "dark", zoom: 1.1 });
      expect(server.patches).toEqual([{ theme: "dark" }]);
    });

    it("a change made while its write was in flight stays unsynced until its own write lands", async () => {
      const server = fakeServer({});
      const { sync, platform } = setup(server);
      sync.setPrefs({ theme: "dark" });
      sync.setPrefs({ theme: "light" });
      expect(platform.unsyncedPrefs).toEqual(["theme"]);
      await sync.preferenceWrites;
      expect(platform.unsyncedPrefs).toEqual([]);
      expect(server.patches).toEqual([{ theme: "dark" }, { theme: "light" }]);
    });
  });

  it("markSeen twice within 2 s writes once; forced, twice", async () => {
    const server = fakeServer({});
    const { store, sync } = setup(server);
    sync.markSeen("s");
    vi.advanceTimersByTime(1999);
    sync.markSeen("s");
    expect(store.get().prefs.lastSeen.s).toBe("2026-02-01T10:00:00.000Z");
    sync.markSeen("s", true);
    expect(store.get().prefs.lastSeen.s).toBe("2026-02-01T10:00:01.999Z");
    vi.advanceTimersByTime(2000);
    sync.markSeen("s");
    await sync.preferenceWrites;
    expect(server.patches).toHaveLength(3);
  });

  it("without savePreferences nothing is sent and local storage still updates", () => {
    const { sync, platform } = setup({});
    sync.setPrefs({ theme: "dark" });
    expect((platform.storedPrefs as Preferences).theme).toBe("dark");
    expect(platform.unsyncedPrefs).toEqual([]);
  });

  it("dispose cancels the delayed save and writes once more", () => {
    const { store, sync, platform } = setup({});
    sync.setPrefs({ theme: "dark" });
    store.set((s) => ({ ...s, prefs: { ...s.prefs, zoom: 2 } }));
    sync.dispose();
    expect((platform.storedPrefs as Preferences).zoom).toBe(2);
    expect(vi.getTimerCount()).toBe(0);
  });
});
