// The composer benchmark's page side, bundled by composer-bench.mjs and run under jsdom: the slash
// ranking over many skills, and keystrokes in a composer beside a long transcript.

import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { flushSync } from "react-dom";
import { Composer } from "../src/composer/Composer";
import { listCommands, rankCommands, slashMenuState, type Skill } from "../src/composer/slash";
import { Controller } from "../src/controller";
import { emptyFold } from "../src/fold/fold";
import type { ThreadFold, ThreadItem } from "../src/fold/types";
import { memoryPlatform } from "../src/store/memoryPlatform";
import { ControllerProvider, useStore } from "../src/store/react";
import { emptyThreadState } from "../src/store/state";
import { TooltipProvider } from "../src/ui";
import type { ApiClient } from "../src/api/client";

export function skills(count: number): Skill[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `skill-${i}`,
    name: `plugin-${i % 7}:do-thing-${i}`,
    description: `Does thing number ${i} for the project. Also handles the review of module ${i % 13}.`,
    activation: "auto",
    scope: "project" as const,
  }));
}

/** Builds the menu for one query the way the composer does on a keystroke. */
export function menuFor(list: Skill[], query: string): number {
  const commands = listCommands(list, { provider: "muse", inThread: true });
  const state = slashMenuState({
    text: `/${query}`,
    caret: query.length + 1,
    commands,
    provider: "muse",
    skills: { status: "ready", skills: list, error: null, loadedAt: 1 },
  });
  return state?.kind === "list" ? state.items.length : 0;
}

export { rankCommands, listCommands };

function foldOf(turns: number): ThreadFold {
  const fold = emptyFold();
  const items: Record<string, ThreadItem> = {};
  const order: string[] = [];
  for (let t = 0; t < turns; t++) {
    for (const [kind, text] of [
      ["userMessage", `Please change file ${t}`],
      ["agentMessage", `Changed file ${t}: three lines edited, tests pass.`],
    ] as const) {
      const itemId = `${kind}-${t}`;
      items[itemId] = { itemId, kind, status: "completed", revision: 1, turnId: `turn-${t}`, text } as ThreadItem;
      order.push(itemId);
    }
  }
  return { ...fold, items, order };
}

let transcriptRenders = 0;

function Transcript({ sessionId }: { sessionId: string }) {
  const fold = useStore((s) => s.threads[sessionId]?.fold);
  transcriptRenders++;
  return createElement(
    "div",
    null,
    (fold?.order ?? []).map((id) => createElement("p", { key: id }, fold!.items[id]?.text ?? "")),
  );
}

const never = () => new Promise<never>(() => {});
const client = new Proxy({} as ApiClient, {
  get: (_t, prop) => (prop === "subscribe" ? () => () => {} : prop === "then" ? undefined : never),
});

export interface TypingResult {
  keystrokeMs: number;
  transcriptRendersWhileTyping: number;
  fullTranscriptRenderMs: number;
}

/** Types `keys` characters into a thread composer beside a transcript of `turns` turns. */
export async function typing(turns: number, keys: number): Promise<TypingResult> {
  const c = new Controller(client, memoryPlatform({ prefs: { provider: "muse" } }));
  const thread = { ...emptyThreadState(), load: "ready" as const, fold: foldOf(turns) };
  c.update((s) => ({
    ...s,
    boot: "ready",
    sessionsLoaded: true,
    route: { kind: "thread", sessionId: "m1" },
    sessions: { m1: { sessionId: "m1", cwd: "/srv/app", title: "t", mode: "project", createdAt: "", activityAt: "", live: null } },
    threads: { m1: thread },
  }));
  const host = document.createElement("div");
  document.body.appendChild(host);
  const root = createRoot(host);
  const started = performance.now();
  const composer = createElement(Composer, {
    sessionId: "m1",
    cwd: "/srv/app",
    chat: false,
    image: false,
    running: false,
    readOnly: false,
    variant: "thread",
    autoFocus: true,
  });
  const page = createElement(
    TooltipProvider,
    null,
    createElement(Transcript, { sessionId: "m1" }),
    composer,
  );
  flushSync(() => root.render(createElement(ControllerProvider, { controller: c }, page)));
  const fullTranscriptRenderMs = performance.now() - started;
  const field = host.querySelector("textarea")!;
  const setValue = Object.getOwnPropertyDescriptor(window.HTMLTextAreaElement.prototype, "value")!.set!;
  transcriptRenders = 0;
  let text = "";
  const t0 = performance.now();
  for (let i = 0; i < keys; i++) {
    text += "abcdefghij"[i % 10];
    flushSync(() => {
      setValue.call(field, text);
      field.dispatchEvent(new window.Event("input", { bubbles: true }));
    });
  }
  const keystrokeMs = (performance.now() - t0) / keys;
  const result = { keystrokeMs, transcriptRendersWhileTyping: transcriptRenders, fullTranscriptRenderMs };
  root.unmount();
  host.remove();
  localStorage.clear();
  return result;
}
