// The page at #/connect: point the client at a daemon elsewhere (or back at this page's server).

import { useEffect, useRef, useState, type FormEvent } from "react";
import { Button } from "../ui/Button";
import { currentConnection, setConnection } from "./connection";

export const EXAMPLE_DAEMON_ADDRESS = "https://workstation.example:3127";

/** The address reduced to scheme, host and port; "" for this page's server; null when unparsable. */
export function normalizeDaemonAddress(input: string): string | null {
  let text = input.trim();
  if (text.endsWith("/")) text = text.slice(0, -1);
  if (text === "") return "";
  try {
    const url = new URL(text);
    if (url.origin === "null") return null;
    return url.origin;
  } catch {
    return null;
  }
}

export interface ConnectAttempt {
  fetch?: typeof fetch;
  pageProtocol?: string;
}

/** Checks the token with the daemon; returns the error text to show, or null when it accepted. */
export async function checkDaemon(
  base: string,
  token: string | null,
  { fetch: fetchImpl = (i, init) => fetch(i, init), pageProtocol = window.location.protocol }: ConnectAttempt = {},
): Promise<string | null> {
  let response: Response;
  try {
    response = await fetchImpl(`${base}/api/auth`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ token }),
      credentials: "include",
    });
  } catch {
    if (base.startsWith("http://") && pageProtocol === "https:") {
      return "A page served over HTTPS cannot reach a daemon over plain HTTP. Put the daemon behind TLS or a tunnel.";
    }
    return "Could not reach that daemon. Check the address, and that it was started with --allow-origin for this page.";
  }
  if (response.status === 401) return "That daemon did not accept the token.";
  if (response.status < 200 || response.status > 299) return `That daemon answered with ${response.status}.`;
  return null;
}

export function ConnectPage({ onDone, fetch: fetchImpl }: { onDone: () => void; fetch?: typeof fetch }) {
  const initial = currentConnection();
  const [address, setAddress] = useState(initial.base);
  const [token, setToken] = useState(initial.token ?? "");
  const [error, setError] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const addressRef = useRef<HTMLInputElement>(null);

  useEffect(() => addressRef.current?.focus(), []);

  async function submit(event: FormEvent) {
    event.preventDefault();
    const base = normalizeDaemonAddress(address);
    if (base === null) {
      setError(`That does not look like a URL. It should read like ${EXAMPLE_DAEMON_ADDRESS}`);
      return;
    }
    setError(null);
    setChecking(true);
    const trimmed = token.trim() || null;
    try {
      const failure = await checkDaemon(base, trimmed, fetchImpl ? { fetch: fetchImpl } : {});
      if (failure !== null) {
        setError(failure);
        return;
      }
      setConnection({ base, token: trimmed });
      onDone();
    } finally {
      setChecking(false);
    }
  }

  const field =
    "h-9 w-full rounded-lg bg-raised px-3 text-sm text-fg ring-1 ring-line-strong outline-none placeholder:text-subtle focus:ring-accent";

  return (
    <div className="flex size-full items-center justify-center overflow-y-auto bg-bg px-6">
      <form className="flex w-full max-w-[440px] flex-col gap-4" onSubmit={(e) => void submit(e)}>
        <h1 className="text-xl font-semibold tracking-[-0.01em]">Connect to a daemon</h1>
        <p className="text-sm text-muted">
          Leave the address empty to use the server that served this page. A daemon elsewhere has to be started with{" "}
          <code className="font-mono text-fg">--allow-origin {window.location.origin}</code> and, unless it is on this
          machine, reached over HTTPS.
        </p>
        <label className="flex flex-col gap-1.5 text-sm font-medium">
          Address
          <input
            ref={addressRef}
            className={field}
            value={address}
            placeholder={EXAMPLE_DAEMON_ADDRESS}
            onChange={(e) => setAddress(e.target.value)}
            autoComplete="url"
            spellCheck={false}
          />
        </label>
        <label className="flex flex-col gap-1.5 text-sm font-medium">
          Token
          <input
            className={field}
            type="password"
            value={token}
            placeholder="Only if the daemon was started with --token"
            onChange={(e) => setToken(e.target.value)}
            autoComplete="off"
          />
        </label>
        {error !== null && (
          <div role="alert" className="rounded-lg bg-danger-soft px-3 py-2 text-sm text-danger-text">
            {error}
          </div>
        )}
        <Button type="submit" variant="primary" disabled={checking}>
          {checking ? "Checking" : "Connect"}
        </Button>
      </form>
    </div>
  );
}
