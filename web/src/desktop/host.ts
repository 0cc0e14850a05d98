// The framework's page global, as the desktop bridge uses it. Present only in a page loaded in the
// shell's webview; the client never sets it.

import { DESKTOP_HOST_GLOBAL } from "../app/desktop";

export interface HostEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type Unlisten = () => unknown;

export type ListenTarget = string | { kind: "Any" } | { kind: string; label: string };

export interface DesktopHost {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen<T = unknown>(
    event: string,
    handler: (event: HostEvent<T>) => void,
    options?: { target?: ListenTarget },
  ): Promise<Unlisten>;
  readonly windowLabel: string;
  readonly webviewLabel: string;
}

export function desktopHost(): DesktopHost | null {
  if (typeof window === "undefined") return null;
  const host = (window as unknown as Record<string, unknown>)[DESKTOP_HOST_GLOBAL];
  if (typeof host !== "object" || host === null) return null;
  return typeof (host as DesktopHost).invoke === "function" ? (host as DesktopHost) : null;
}
