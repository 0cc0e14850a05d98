// The notification backends: the shell's notification plugin inside the desktop window, the
// browser's Notification facility elsewhere.

import { desktopHost } from "./host";
import type { DesktopHost } from "./host";

export type NotifyPermission = "granted" | "denied" | "default";

export interface Notifier {
  permission(): Promise<NotifyPermission>;
  request(): Promise<NotifyPermission>;
  show(title: string, body: string, tag: string): void;
}

export function asPermission(value: unknown): NotifyPermission {
  return value === "granted" || value === "denied" ? value : "default";
}

/** Runs a call of the page API, turning a synchronous throw into a rejection. */
async function attempt<T>(run: () => Promise<T> | T): Promise<T> {
  return run();
}

export function browserNotifier(facility: typeof Notification): Notifier {
  return {
    permission: async () => asPermission(facility.permission),
    async request() {
      const current = asPermission(facility.permission);
      if (current !== "default") return current;
      try {
        return asPermission(await attempt(() => facility.requestPermission()));
      } catch {
        return "denied";
      }
    },
    show(title, body, tag) {
      try {
        new facility(title, { body, tag });
      } catch {
        // a notification that cannot be shown is dropped
      }
    },
  };
}

export function desktopNotifier(host: DesktopHost): Notifier {
  return {
    async permission() {
      try {
        return (await attempt(() => host.invoke("plugin:notification|is_permission_granted"))) === true
          ? "granted"
          : "default";
      } catch {
        return "denied";
      }
    },
    async request() {
      try {
        return asPermission(await attempt(() => host.invoke("plugin:notification|request_permission")));
      } catch {
        return "denied";
      }
    },
    show(title, body) {
      attempt(() => host.invoke("plugin:notification|notify", { options: { title, body } })).catch(() => undefined);
    },
  };
}

/** The shell's notifier inside the desktop window, else the browser's, else none. */
export function pickNotifier(): Notifier | null {
  const host = desktopHost();
  if (host) return desktopNotifier(host);
  const facility = typeof window === "undefined" ? undefined : (window as { Notification?: typeof Notification }).Notification;
  return typeof facility === "function" ? browserNotifier(facility) : null;
}
