import { describe, expect, it } from "vitest";
import {
  DAEMON_STORAGE_KEY,
  apiUrl,
  currentConnection,
  initialConnection,
  resetConnection,
  setConnection,
  type ConnectionHost,
} from "./connection";

function host(options: { token?: unknown; search?: string; hash?: string; stored?: string | null; storageFails?: boolean }) {
  const data = new Map<string, string>();
  if (options.stored != null) data.set(DAEMON_STORAGE_KEY, options.stored);
  const replaced: string[] = [];
  const win: ConnectionHost["window"] = {};
  if ("token" in options) win.__OSTRAVINE_TOKEN__ = options.token;
  const h: ConnectionHost = {
    window: win,
    location: { pathname: "/app/", search: options.search ?? "", hash: options.hash ?? "" },
    history: { replaceState: (_d, _u, url) => replaced.push(url) },
    storage: {
      getItem: (k) => {
        if (options.storageFails) throw new Error("denied");
        return data.get(k) ?? null;
      },
      setItem: (k, v) => {
        if (options.storageFails) throw new Error("denied");
        data.set(k, v);
      },
    },
  };
  return { h, data, replaced, win };
}

describe("initialConnection", () => {
  it("the window global wins over a stored record, is deleted and is not stored", () => {
    const { h, data, win } = host({ token: "shell-token", stored: '{"base":"http://x","token":"old"}' });
    expect(initialConnection(h)).toEqual({ base: "", token: "shell-token" });
    expect("__OSTRAVINE_TOKEN__" in win).toBe(false);
    expect(data.get(DAEMON_STORAGE_KEY)).toBe('{"base":"http://x","token":"old"}');
    // evaluated again in the same page: the global is gone, the stored record is used
    expect(initialConnection(h)).toEqual({ base: "http://x", token: "old" });
  });

  it("a token query parameter is stored and removed from the address, other parameters and the hash kept", () => {
    const { h, data, replaced } = host({ search: "?token=abc&x=a%20b&flag", hash: "#/t/s1" });
    expect(initialConnection(h)).toEqual({ base: "", token: "abc" });
    expect(JSON.parse(data.get(DAEMON_STORAGE_KEY)!)).toEqual({ base: "", token: "abc" });
    expect(replaced).toEqual(["/app/?x=a%20b&flag#/t/s1"]);
  });

  it("a lone token parameter leaves no question mark", () => {
    const { h, replaced } = host({ search: "?token=abc" });
    initialConnection(h);
    expect(replaced).toEqual(["/app/"]);
  });

  it.each([
    ['{"base":"https://d:3127","token":"t"}', { base: "https://d:3127", token: "t" }],
    ['{"base":5,"token":7}', { base: "", token: null }],
    ["not json", { base: "", token: null }],
    ["[1]", { base: "", token: null }],
    [null, { base: "", token: null }],
  ])("stored %j reads as %j", (stored, expected) => {
    expect(initialConnection(host({ stored, token: "" }).h)).toEqual(expected);
  });

  it("storage failures count as no record", () => {
    expect(initialConnection(host({ storageFails: true, search: "?token=q" }).h)).toEqual({ base: "", token: "q" });
    expect(initialConnection(host({ storageFails: true }).h)).toEqual({ base: "", token: null });
  });
});

describe("setConnection and apiUrl", () => {
  it("drops one trailing slash, stores the record and prefixes paths", () => {
    setConnection({ base: "https://d.example:3127/", token: "t" });
    expect(currentConnection()).toEqual({ base: "https://d.example:3127", token: "t" });
    expect(JSON.parse(localStorage.getItem(DAEMON_STORAGE_KEY)!)).toEqual({ base: "https://d.example:3127", token: "t" });
    expect(apiUrl("/api/env")).toBe("https://d.example:3127/api/env");
    resetConnection({ base: "", token: null });
    expect(apiUrl("/api/env")).toBe("/api/env");
  });
});
