import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { fakeController } from "../app/testing/fakeController";
import type { ModelCost, ModelEntry } from "../catalog/catalog";
import { modelEntry } from "../catalog/testing";
import { emptyFold } from "../fold/fold";
import type { ModelCall, ThreadFold } from "../fold/types";
import { ControllerProvider } from "../store/react";
import { emptyThreadState } from "../store/state";
import { TooltipProvider } from "../ui";
import { installResizeObserver } from "../ui/testing";
import { ContextRing } from "./ContextRing";
import { formatCostShort, ringFigure, shareOfWindow, sliceWidth } from "./meterText";
import { SpeedMeter } from "./SpeedMeter";
import { ThreadCostButton } from "./ThreadCostButton";

beforeAll(installResizeObserver);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const SID = "codex:t";

function call(partial: Partial<ModelCall>): ModelCall {
  return { turnId: "t1", modelId: "m", promptTokens: 0, outputTokens: 0, inputTokens: 0, cachedTokens: 0, cacheReadTokens: 0, cacheWriteTokens: 0, reasoningTokens: 0, durationMs: null, ...partial };
}

const model = (modelId: string, cost: ModelCost | null, contextLimit: number | null = null): ModelEntry =>
  modelEntry(modelId, { cost, contextLimit });

function mount(ui: React.ReactElement, fold: ThreadFold, models: ModelEntry[]) {
  const controller = fakeController({
    threads: { [SID]: { ...emptyThreadState(), load: "ready", fold } },
    models,
  });
  render(
    <ControllerProvider controller={controller}>
      <TooltipProvider>{ui}</TooltipProvider>
    </ControllerProvider>,
  );
  return controller;
}

function foldWith(calls: Partial<ModelCall>[], patch: Partial<ThreadFold> = {}, meta: Partial<ThreadFold["meta"]> = {}): ThreadFold {
  const f = emptyFold();
  return { ...f, ...patch, meta: { ...f.meta, calls: Object.fromEntries(calls.map((c, i) => [`k${i}`, call(c)])), ...meta } };
}

describe("meter figures", () => {
  it.each([
    { used: 500, window: 200_000, label: "<1%", arcAbove0: true, share: "0.3%" },
    { used: 210_000, window: 200_000, label: "100%", arcAbove0: true, share: "105.0%" },
    { used: 0, window: 1000, label: "<1%", arcAbove0: false, share: "0.0%" },
    { used: 500, window: 1000, label: "50%", arcAbove0: true, share: "50.0%" },
  ])("ring at $used of $window", ({ used, window, label, arcAbove0, share }) => {
    const ring = ringFigure(used, window);
    expect(ring.label).toBe(label);
    expect(ring.arc > 0).toBe(arcAbove0);
    if (arcAbove0) expect(ring.arc).toBeGreaterThanOrEqual(1.2);
    expect(shareOfWindow(used, window)).toBe(share);
  });

  it("a tiny slice keeps a visible width and reads <0.1%", () => {
    expect(sliceWidth(100, 1_000_000, 5000)).toBe(0.6);
    expect(shareOfWindow(100, 1_000_000)).toBe("<0.1%");
    expect(shareOfWindow(100, null)).toBe("");
  });

  it.each([
    [0.5, "USD", "$0.50"],
    [0.004, null, "$0.0040"],
    [12, "credits", "credits 12.00"],
  ])("formatCostShort %s %s", (amount, currency, text) => {
    expect(formatCostShort(amount, currency)).toBe(text);
  });
});

describe("meters", () => {
  const usd = model("usd", { input: 1_000_000, output: 0, cached: 0, currency: "USD" }, 200_000);
  const cr = model("cr", { input: 1_000_000, output: 0, cached: 0, currency: "credits" });

  it("the cost button shows each currency apart and a + when some calls had no price", () => {
    mount(<ThreadCostButton sessionId={SID} />, foldWith([{ modelId: "usd", promptTokens: 0.5 }, { modelId: "cr", promptTokens: 3 }, { modelId: "free", promptTokens: 9 }]), [usd, cr]);
    const button = screen.getByRole("button", { name: "Thread cost $0.500 + credits 3.00" });
    expect(button.textContent).toBe("$0.500 + credits 3.00+");
  });

  it("hides the cost button for a thread whose only model has no price, and the ring without a window", () => {
    mount(
      <>
        <ThreadCostButton sessionId={SID} />
        <ContextRing sessionId={SID} />
      </>,
      foldWith([{ modelId: "free", promptTokens: 100 }]),
      [model("free", null)],
    );
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("the ring follows the server's pressure and opens the context panel", () => {
    const edit = { itemId: "e", kind: "toolCall", status: "completed", revision: 1, tool: "edit", args: JSON.stringify({ path: "a.ts", old_string: "x", new_string: "y\nz" }) };
    mount(<ContextRing sessionId={SID} />, foldWith([{ modelId: "usd", promptTokens: 1000 }], { items: { e: edit }, order: ["e"] }, { contextUsage: { usedTokens: 190_000, windowTokens: 200_000, pressure: "blocked" } }), [usd]);
    const ring = screen.getByRole("button", { name: "Context window 95% used" });
    expect(ring.querySelector("circle.stroke-danger")).not.toBeNull();
    fireEvent.click(ring);
    expect(screen.getByText("Full. Compact the session to continue.")).toBeTruthy();
    // lines come from the transcript's diff reader
    expect(screen.getByText("+2").parentElement?.textContent).toContain("+2 −1");
    expect(screen.getByText("≈")).toBeTruthy();
  });

  it("the speed meter shows the live estimate while a turn streams, then the last measured turn", () => {
    vi.useFakeTimers();
    const streaming = foldWith([{ turnId: "t0", outputTokens: 300, durationMs: 1000 }], {
      activeTurnId: "t1",
      turns: { t1: { turnId: "t1", stream: { chars: 4000, startAt: 0, lastAt: 2000 } } },
    });
    const controller = mount(<SpeedMeter sessionId={SID} />, streaming, []);
    expect(screen.getByText("~500 tok/s")).toBeTruthy();
    act(() => {
      controller.update((s) => ({ ...s, threads: { ...s.threads, [SID]: { ...s.threads[SID], fold: { ...streaming, activeTurnId: null } } } }));
    });
    expect(screen.getByText("300 tok/s")).toBeTruthy();
  });
});
