// A store-backed stand-in for the controller in the thread view's tests: every operation is a
// recorded mock, and the state is set directly.

import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { vi } from "vitest";
import type { MspEvent, Session } from "../api/types";
import { foldEvents } from "../fold/fold";
import { defaultPreferences } from "../prefs/prefs";
import { ControllerProvider } from "../store/react";
import { emptyThreadState, initialAppState, type AppState, type ThreadState } from "../store/state";
import { Store } from "../store/store";
import { TooltipProvider } from "../ui";
import type { ThreadController } from "./ops";

import type { Mock } from "vitest";

type Ops = Omit<ThreadController, "store">;
/** Every operation present, and each one a mock. */
export type FakeThreadController = Pick<ThreadController, "store"> & {
  [K in keyof Ops]-?: Mock<NonNullable<Ops[K]> extends (...args: infer A) => infer R ? (...args: A) => R : never>;
};

export function fakeThreadController(patch: Partial<AppState> = {}): FakeThreadController {
  const store = new Store<AppState>({ ...initialAppState(defaultPreferences("2026-01-01T00:00:00.000Z")), ...patch });
  const ok = () => vi.fn(async () => true);
  return {
    store,
    loadThread: vi.fn(async () => {}),
    newThread: vi.fn(),
    navigate: vi.fn(),
    setPrefs: vi.fn((p) => store.set((s) => ({ ...s, prefs: { ...s.prefs, ...p } }))),
    stop: ok(),
    compact: ok(),
    toggleFiles: vi.fn(),
    dismissTurnError: vi.fn(),
    retryTurn: ok(),
    compactAndRetry: ok(),
    freshThread: ok(),
    sendShellOutput: ok(),
    subagentAction: ok(),
    workflowAction: ok(),
    toast: vi.fn(),
    rename: ok(),
    archive: ok(),
    openFolder: ok(),
    openFile: vi.fn(),
    fileUrl: vi.fn((cwd: string, path: string) => `/raw?cwd=${cwd}&path=${path}`),
    setCardOpen: vi.fn(),
  } as unknown as FakeThreadController;
}

export function renderWith(controller: ThreadController, ui: ReactElement) {
  return render(
    <ControllerProvider controller={controller}>
      <TooltipProvider>{ui}</TooltipProvider>
    </ControllerProvider>,
  );
}

export function projectSession(sessionId: string, patch: Partial<Session> = {}): Session {
  return { sessionId, cwd: "/srv/app", title: "Fix the build", mode: "project", createdAt: "2026-01-01T00:00:00.000Z", live: null, ...patch };
}

/** A thread state whose fold is the events folded in order. */
export function threadOf(events: MspEvent[], patch: Partial<ThreadState> = {}): ThreadState {
  const base = emptyThreadState();
  return { ...base, load: "ready", fold: foldEvents(base.fold, events), ...patch };
}

let at = 1_767_000_000_000;

/** Events of one finished (or, with terminal null, running) turn with a prompt and a reply. */
export function turnEvents(turnId: string, prompt: string, reply: string | null, terminal: string | null = "completed", error?: unknown): MspEvent[] {
  const ev = (method: string, params: Record<string, unknown>): MspEvent => ({ method, params, at: (at += 1000) });
  const list = [
    ev("turn/started", { turnId }),
    ev("item/completed", { item: { itemId: `${turnId}-u`, kind: "userMessage", turnId, text: prompt } }),
  ];
  if (reply !== null)
    list.push(ev("item/completed", { item: { itemId: `${turnId}-a`, kind: "agentMessage", turnId, text: reply, phase: "final_answer" } }));
  if (terminal !== null) list.push(ev("turn/completed", { turnId, terminal, durationMs: 4200, ...(error ? { error } : {}) }));
  return list;
}

// jsdom has no ResizeObserver; the transcript's scroll area needs one to mount.
if (typeof globalThis.ResizeObserver === "undefined") {
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
}
