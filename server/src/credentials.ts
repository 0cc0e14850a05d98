import { connect } from "node:net";

export type Account = "openrouter" | "quorvex";
export type KeySource = "none" | "system" | "environment" | "session";

const MAX_REPLY = 4096;
// How long the broker may stay silent before the request is given up. A save can make the
// Secret Service ask the user first (a new login keyring wants its password before the default
// collection exists), so it waits as long as a person takes to answer; the others are quick.
const BROKER_IDLE_MS = 3000;
const BROKER_SAVE_IDLE_MS = 5 * 60_000;

// One request to the shell's credential broker: a TCP connection to 127.0.0.1:<port>, one JSON
// object, our sending side closed, one JSON reply. An empty or unreadable reply is a failure.
export function brokerRequest(
  addr: string,
  token: string,
  account: Account,
  action: "read" | "save" | "forget",
  key?: string,
): Promise<{ ok: boolean; key: string | null }> {
  const m = /^127\.0\.0\.1:(\d{1,5})$/.exec(addr);
  if (!m) return Promise.resolve({ ok: false, key: null });
  return new Promise((resolve) => {
    const sock = connect({ host: "127.0.0.1", port: Number(m[1]) });
    let buf = "";
    let settled = false;
    const finish = (r: { ok: boolean; key: string | null }) => {
      if (settled) return;
      settled = true;
      sock.destroy();
      resolve(r);
    };
    sock.setTimeout(action === "save" ? BROKER_SAVE_IDLE_MS : BROKER_IDLE_MS, () => finish({ ok: false, key: null }));
    sock.setEncoding("utf8");
    sock.on("error", () => finish({ ok: false, key: null }));
    sock.on("connect", () => {
      const req: Record<string, string> = { token, account, action };
      if (key !== undefined) req.key = key;
      sock.end(JSON.stringify(req));
    });
    sock.on("data", (d: string) => {
      buf += d;
      if (buf.length > MAX_REPLY) finish({ ok: false, key: null });
    });
    sock.on("end", () => {
      try {
        const v = JSON.parse(buf) as { ok?: unknown; key?: unknown };
        if (v.ok !== true) return finish({ ok: false, key: null });
        finish({ ok: true, key: typeof v.key === "string" ? v.key : null });
      } catch {
        finish({ ok: false, key: null });
      }
    });
  });
}

// Rules of the broker for a stored key: 1 to 512 bytes, each printable ASCII without blanks.
export function isStorableKey(key: string): boolean {
  return key.length >= 1 && key.length <= 512 && /^[\x21-\x7e]+$/.test(key);
}

// The keys of one hosted account: a session key (memory only), the key saved through the broker
// (read once, then cached in memory), and for OpenRouter the server's environment. Keys are never
// logged, returned or written anywhere else.
export class KeyRing {
  private sessionKey: string | null = null;
  private savedKey: string | null = null;
  private savedLoaded = false;
  error: string | undefined;

  constructor(
    readonly account: Account,
    private broker: { addr: string; token: string } | null,
    private envKey: string | null,
  ) {}

  get persistentSupported(): boolean {
    return this.broker !== null;
  }

  async load(): Promise<void> {
    if (this.savedLoaded || !this.broker) return;
    const r = await brokerRequest(this.broker.addr, this.broker.token, this.account, "read");
    this.savedLoaded = true;
    if (r.ok) {
      this.savedKey = r.key;
      this.error = undefined;
    } else this.error = "The system credential store could not be read.";
  }

  async active(): Promise<{ key: string; source: KeySource } | null> {
    await this.load();
    if (this.sessionKey) return { key: this.sessionKey, source: "session" };
    if (this.savedKey) return { key: this.savedKey, source: "system" };
    if (this.envKey) return { key: this.envKey, source: "environment" };
    return null;
  }

  async describe(refresh = false): Promise<{ persistentSupported: boolean; saved: boolean; source: KeySource; error?: string }> {
    if (refresh && this.error) this.savedLoaded = false; // try an unreadable store again
    const a = await this.active();
    const d: { persistentSupported: boolean; saved: boolean; source: KeySource; error?: string } = {
      persistentSupported: this.persistentSupported,
      saved: this.savedKey !== null,
      source: a?.source ?? "none",
    };
    if (this.error) d.error = this.error;
    return d;
  }

  setSession(key: string | null): void {
    this.sessionKey = key;
  }

  // Saves the key through the broker; false when there is no broker or it refused.
  async save(key: string): Promise<boolean> {
    if (!this.broker) return false;
    const r = await brokerRequest(this.broker.addr, this.broker.token, this.account, "save", key);
    if (r.ok) {
      this.savedKey = key;
      this.savedLoaded = true;
      this.error = undefined;
    }
    return r.ok;
  }

  async forget(): Promise<boolean> {
    if (!this.broker) return false;
    const r = await brokerRequest(this.broker.addr, this.broker.token, this.account, "forget");
    if (r.ok) {
      this.savedKey = null;
      this.savedLoaded = true;
    }
    return r.ok;
  }
}
