// A stand-in for the framework's page global: records every command, answers from a table, and
// delivers events to the handlers the page subscribed.

import { DESKTOP_HOST_GLOBAL } from "../../app/desktop";
import type { DesktopHost, HostEvent, ListenTarget } from "../host";

export interface FakeHost extends DesktopHost {
  calls: { command: string; args: Record<string, unknown> }[];
  /** Answers by command: a value, or a function of the arguments; an Error rejects. */
  answers: Record<string, unknown>;
  listeners: { event: string; target: ListenTarget | undefined; handler: (e: HostEvent) => void; active: boolean }[];
  emit(event: string, payload?: unknown): void;
  commands(): string[];
  /** Removes the global again. */
  remove(): void;
}

export function installFakeHost(answers: Record<string, unknown> = {}): FakeHost {
  const host: FakeHost = {
    calls: [],
    answers,
    listeners: [],
    windowLabel: "main",
    webviewLabel: "main",
    invoke(command, args = {}) {
      host.calls.push({ command, args });
      let answer = host.answers[command];
      if (typeof answer === "function") answer = (answer as (a: unknown) => unknown)(args);
      return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer ?? null);
    },
    listen<T>(event: string, handler: (e: HostEvent<T>) => void, options?: { target?: ListenTarget }) {
      return host.invoke("plugin:event|listen", { event, target: options?.target }).then(() => {
        const entry = { event, target: options?.target, handler: handler as (e: HostEvent) => void, active: true };
        host.listeners.push(entry);
        return () => {
          entry.active = false;
          return host.invoke("plugin:event|unlisten", { event });
        };
      });
    },
    emit(event, payload) {
      for (const l of host.listeners) if (l.active && l.event === event) l.handler({ event, id: 1, payload });
    },
    commands: () => host.calls.map((c) => c.command),
    remove() {
      delete (window as unknown as Record<string, unknown>)[DESKTOP_HOST_GLOBAL];
    },
  };
  (window as unknown as Record<string, unknown>)[DESKTOP_HOST_GLOBAL] = host;
  return host;
}

/** Lets pending promise callbacks run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}
