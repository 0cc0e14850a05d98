// Shared set-up of the attention views' tests: a booted controller over the fake client, with the
// threads loaded from the given transcripts, and the providers the views need.

import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import type { Session, Transcript } from "../api/types";
import type { ModelEntry } from "../catalog/catalog";
import { Controller } from "../controller";
import { FakeApi, session, settle } from "../controller/testing/fakeApi";
import { memoryPlatform } from "../store/memoryPlatform";
import { ControllerProvider, useStore } from "../store/react";
import { bottomSlots } from "../thread/bottomSlots";
import { AttentionStack } from "./AttentionStack";
import { TooltipProvider } from "../ui";

export function transcript(extra: Partial<Transcript> = {}): Transcript {
  return { events: [], pending: { approvals: [], userInputs: [] }, msp: null, lastSeq: 0, ...extra };
}

export const defaultSessions: Session[] = [
  session("m1"),
  session("mchat", { mode: "chat", cwd: null }),
  session("codex:c1"),
];

/** A started controller whose threads are loaded; `threads` gives each thread's transcript. */
export async function readyController(
  api: FakeApi,
  threads: Record<string, Partial<Transcript>>,
  sessions: Session[] = defaultSessions,
): Promise<Controller> {
  api.on("listSessions", () => sessions).on("loadTranscript", (id: string) => transcript(threads[id] ?? {}));
  const c = new Controller(api.client, memoryPlatform());
  c.start();
  await settle();
  for (const id of Object.keys(threads)) await c.loadThread(id);
  return c;
}

/** The thread's attention cards, placed as the thread page's bottom area places them. */
export function ThreadCards({ sessionId }: { sessionId: string }) {
  const session = useStore((s) => s.sessions[sessionId]);
  const thread = useStore((s) => s.threads[sessionId]);
  if (session === undefined || thread === undefined) return null;
  const running = thread.fold.activeTurnId !== null;
  return <AttentionStack sessionId={sessionId} thread={thread} running={running} slots={bottomSlots(session, thread)} />;
}

export function modelEntry(modelId: string, patch: Partial<ModelEntry> = {}): ModelEntry {
  return {
    modelId,
    displayLabel: modelId,
    description: null,
    isDefault: false,
    isActive: false,
    contextLimit: null,
    outputLimit: null,
    cost: null,
    contributor: false,
    ...patch,
  };
}

export function mount(controller: Controller, ui: ReactNode) {
  return render(
    <ControllerProvider controller={controller}>
      <TooltipProvider>{ui}</TooltipProvider>
    </ControllerProvider>,
  );
}

export { FakeApi, failure, session, settle } from "../controller/testing/fakeApi";
