// Entry of the thread benchmark: the fold, the controller's flush step and the transcript view,
// bundled together so the benchmark measures the code the client ships.

import { createElement } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { foldEvents, groupTurnBlocks, regroupTurnBlocks } from "../src/fold/fold";
import { defaultPreferences } from "../src/prefs/prefs";
import { ControllerProvider, useStoreOf } from "../src/store/react";
import { emptyThreadState, initialAppState, type AppState, type ThreadState } from "../src/store/state";
import { Store } from "../src/store/store";
import { TranscriptView } from "../src/thread/transcript/TranscriptView";
import { transcriptEntries, updateEntries } from "../src/thread/transcript/derive";
import type { MspEvent } from "../src/api/types";
import { lastTurnSpeed } from "../src/usage/analytics";
import { TooltipProvider } from "../src/ui";

export { foldEvents, groupTurnBlocks, lastTurnSpeed, regroupTurnBlocks, transcriptEntries, updateEntries };

/** The controller's flush of one session's queued events, as one store update. */
export function flushInto(store: Store<AppState>, sessionId: string, events: readonly MspEvent[]): void {
  store.set((s) => {
    const thread = s.threads[sessionId];
    if (thread === undefined) return s;
    return { ...s, threads: { ...s.threads, [sessionId]: { ...thread, fold: foldEvents(thread.fold, events) } } };
  });
}

export function storeWith(sessionId: string, events: readonly MspEvent[]): Store<AppState> {
  const base = initialAppState(defaultPreferences("2026-01-01T00:00:00.000Z"));
  const thread: ThreadState = { ...emptyThreadState(), load: "ready" };
  thread.fold = foldEvents(thread.fold, events);
  return new Store<AppState>({
    ...base,
    sessions: { [sessionId]: { sessionId, cwd: "/srv/app", title: "Bench", mode: "project", createdAt: "2026-01-01T00:00:00.000Z" } },
    threads: { [sessionId]: thread },
  });
}

function Transcript({ store, sessionId }: { store: Store<AppState>; sessionId: string }) {
  return createElement(TranscriptView, { sessionId, thread: useThread(store, sessionId) });
}

function useThread(store: Store<AppState>, sessionId: string): ThreadState {
  return useStoreOf(store, (s) => s.threads[sessionId]);
}

/** Mounts the transcript of the session into the element; returns the unmount function. */
export function mount(store: Store<AppState>, sessionId: string, element: Element): () => void {
  const root = createRoot(element);
  flushSync(() => root.render(createElement(ControllerProvider, { controller: { store } }, createElement(TooltipProvider, null, createElement(Transcript, { store, sessionId })))));
  return () => root.unmount();
}

/** Folds one batch into the store and lets React commit what it changed. */
export function deliver(store: Store<AppState>, sessionId: string, events: readonly MspEvent[]): void {
  flushSync(() => flushInto(store, sessionId, events));
}
