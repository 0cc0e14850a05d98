// Which server the page talks to and with which token, settled once when the script loads.

export const DAEMON_STORAGE_KEY = "varquel:daemon";

export interface DaemonConnection {
  /** Empty for the server that served this page; otherwise an origin without a trailing slash. */
  base: string;
  /** Bearer token, or null to send no authorization header. */
  token: string | null;
}

/** What `initialConnection` needs of the page, so tests can give their own. */
export interface ConnectionHost {
  window: { __OSTRAVINE_TOKEN__?: unknown; [key: string]: unknown };
  location: { pathname: string; search: string; hash: string };
  history: { replaceState(data: unknown, unused: string, url: string): void };
  storage: Pick<Storage, "getItem" | "setItem"> | null;
}

function pageStorage(): Pick<Storage, "getItem" | "setItem"> | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function browserHost(): ConnectionHost | null {
  if (typeof window === "undefined") return null;
  return {
    window: window as unknown as ConnectionHost["window"],
    location: window.location,
    history: window.history,
    storage: pageStorage(),
  };
}

export function storeConnection(conn: DaemonConnection, storage = pageStorage()): void {
  try {
    storage?.setItem(DAEMON_STORAGE_KEY, JSON.stringify(conn));
  } catch {
    // storage failures are ignored
  }
}

function storedConnection(storage: ConnectionHost["storage"]): DaemonConnection | null {
  try {
    const text = storage?.getItem(DAEMON_STORAGE_KEY);
    if (text == null) return null;
    const value: unknown = JSON.parse(text);
    if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
    const r = value as Record<string, unknown>;
    return { base: typeof r.base === "string" ? r.base : "", token: typeof r.token === "string" ? r.token : null };
  } catch {
    return null;
  }
}

/** The connection record at load: the shell's token, a `token` query parameter, the stored record, or none. */
export function initialConnection(host: ConnectionHost | null = browserHost()): DaemonConnection {
  if (host === null) return { base: "", token: null };
  const injected = host.window.__OSTRAVINE_TOKEN__;
  if (typeof injected === "string" && injected !== "") {
    try {
      delete host.window.__OSTRAVINE_TOKEN__;
    } catch {
      host.window.__OSTRAVINE_TOKEN__ = undefined;
    }
    return { base: "", token: injected };
  }
  const params = new URLSearchParams(host.location.search);
  const queryToken = params.get("token");
  if (queryToken) {
    const conn = { base: "", token: queryToken };
    storeConnection(conn, host.storage);
    // the other parameters stay exactly as they were written
    const rest = host.location.search
      .replace(/^\?/, "")
      .split("&")
      .filter((part) => part !== "" && !new URLSearchParams(part).has("token"))
      .join("&");
    try {
      host.history.replaceState(null, "", host.location.pathname + (rest ? `?${rest}` : "") + host.location.hash);
    } catch {
      // an address that cannot be rewritten keeps its parameter
    }
    return conn;
  }
  return storedConnection(host.storage) ?? { base: "", token: null };
}

let current: DaemonConnection = initialConnection();

export function currentConnection(): DaemonConnection {
  return current;
}

export function setConnection(conn: DaemonConnection): void {
  current = { base: conn.base.endsWith("/") ? conn.base.slice(0, -1) : conn.base, token: conn.token };
  storeConnection(current);
}

/** For tests: replaces the record without storing it. */
export function resetConnection(conn: DaemonConnection): void {
  current = conn;
}

export function apiUrl(path: string, conn: DaemonConnection = currentConnection()): string {
  return conn.base ? conn.base + path : path;
}
