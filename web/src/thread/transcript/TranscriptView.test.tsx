import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { MspEvent } from "../../api/types";
import { foldEvents } from "../../fold/fold";
import { ControllerProvider, useStore } from "../../store/react";
import { TooltipProvider } from "../../ui";
import { fakeThreadController, projectSession, threadOf, turnEvents } from "../testing";
import { TranscriptView } from "./TranscriptView";

// Each prompt bubble counts its renders, by prompt.
const renders = vi.hoisted(() => new Map<string, number>());
vi.mock("./PromptBubble", () => ({
  PromptBubble: ({ prompt }: { prompt: { itemId: string } }) => {
    renders.set(prompt.itemId, (renders.get(prompt.itemId) ?? 0) + 1);
    return null;
  },
}));

afterEach(() => {
  cleanup();
  renders.clear();
});

function Transcript() {
  const thread = useStore((s) => s.threads.s1);
  return <TranscriptView sessionId="s1" thread={thread} />;
}

describe("transcript rendering", () => {
  it.each([
    ["", 0],
    [" with shell runs of the user's among them", 3],
  ])("while the last turn streams, finished turns do not render again, however many there are%s", (_, shellRuns) => {
    const events: MspEvent[] = [];
    for (let t = 0; t < 80; t++) events.push(...turnEvents(`t${t}`, `prompt ${t}`, `reply ${t}`));
    events.push(...turnEvents("live", "go on", null, null));
    events.push({ method: "item/started", params: { item: { itemId: "m", kind: "agentMessage", turnId: "live", status: "inProgress" } } });
    const thread = threadOf(events);
    // runs between the turns, so the entries are merged by time and listed afresh on every batch
    const runs = Array.from({ length: shellRuns }, (_, i) => {
      const at = (thread.fold.turns[`t${20 * i + 5}`].startedAt as number) + 1;
      return { id: `run${i}`, command: `ls ${i}`, output: "", exitCode: 0, durationMs: 5, truncated: false, at };
    });
    const c = fakeThreadController();
    c.store.set((s) => ({ ...s, sessions: { s1: projectSession("s1") }, threads: { s1: { ...thread, shellRuns: runs } } }));
    // store listeners are called on every batch, so they must not come one per turn
    let listening = 0;
    const subscribe = c.store.subscribe.bind(c.store);
    c.store.subscribe = (listener) => {
      listening++;
      const off = subscribe(listener);
      return () => {
        listening--;
        off();
      };
    };
    const { container } = render(
      <ControllerProvider controller={c}>
        <TooltipProvider>
          <Transcript />
        </TooltipProvider>
      </ControllerProvider>,
    );
    expect(renders.get("t0-u")).toBe(1);
    for (const run of runs) expect(container.textContent).toContain(run.command);
    expect(listening).toBeGreaterThan(0);
    expect(listening).toBeLessThan(20);
    const liveBefore = renders.get("live-u") ?? 0;
    for (let i = 0; i < 5; i++) {
      act(() =>
        c.store.set((s) => ({
          ...s,
          threads: { s1: { ...s.threads.s1, fold: foldEvents(s.threads.s1.fold, [{ method: "item/delta", params: { itemId: "m", turnId: "live", delta: `word${i} ` } }]) } },
        })),
      );
      expect(container.textContent).toContain(`word${i}`);
    }
    const finished = [...renders.entries()].filter(([id]) => id !== "live-u").map(([, n]) => n);
    expect(finished).toHaveLength(80);
    expect(new Set(finished)).toEqual(new Set([1]));
    // the streaming turn itself redraws (its own prompt bubble at most once per batch)
    expect(renders.get("live-u")! - liveBefore).toBeLessThanOrEqual(5);
  });
});
