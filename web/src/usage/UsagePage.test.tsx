import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { fakeController } from "../app/testing/fakeController";
import type { ModelEntry } from "../catalog/catalog";
import { modelEntry, price } from "../catalog/testing";
import type { Outcome } from "../controller/providers";
import { ControllerProvider } from "../store/react";
import { TooltipProvider } from "../ui";
import { installResizeObserver } from "../ui/testing";
import { UsagePage } from "./UsagePage";
import type { UsageReport } from "./usageView";

beforeAll(installResizeObserver);
afterEach(cleanup);

const today = new Date().toISOString().slice(0, 10);

function report(modelId: string, outputTokens: number): UsageReport {
  return {
    since: today,
    buckets: [{ day: today, modelId, calls: 3, promptTokens: 0, cachedTokens: 0, outputTokens, reasoningTokens: 0, durationMs: 0 }],
    threads: [],
  };
}

const priced = (modelId: string, output: number, currency: string | null = "USD"): ModelEntry =>
  modelEntry(modelId, { cost: price(0, output, 0, currency) });

function mount(usageReport: (days?: number) => Promise<Outcome<UsageReport>>, models: ModelEntry[] = []) {
  const base = fakeController();
  const controller = Object.assign(base, {
    goBack: vi.fn(),
    loadProviderStatuses: vi.fn(async () => true),
    quorvexAccount: vi.fn(async () => ({ ok: false as const, message: "none" })),
    usageReport: vi.fn(usageReport),
    pricedModels: vi.fn(async () => models),
  });
  render(
    <ControllerProvider controller={controller}>
      <TooltipProvider>
        <UsagePage />
      </TooltipProvider>
    </ControllerProvider>,
  );
  return controller;
}

describe("usage page", () => {
  it("prices calls with the model lists it loads itself, keeping currencies apart", async () => {
    const r: UsageReport = {
      since: today,
      buckets: [...report("gpt-x", 1_000_000).buckets, ...report("qv-1", 1_000_000).buckets],
      threads: [],
    };
    mount(async () => ({ ok: true, value: r }), [priced("gpt-x", 2), priced("qv-1", 30, "credits")]);
    await act(async () => {});
    expect(screen.getByText("$2.00 + credits 30.00")).toBeTruthy();
    expect(screen.getByText("6 model calls")).toBeTruthy();
    expect(screen.getByRole("region", { name: "Cost by day in credits" })).toBeTruthy();
  });

  it("shows only the reply of the range on screen, then the empty text or the error", async () => {
    const pending = new Map<number, (value: Outcome<UsageReport>) => void>();
    const c = mount((days = 0) => new Promise((resolve) => pending.set(days, resolve)));
    await act(async () => {});
    expect(c.usageReport).toHaveBeenLastCalledWith(30);
    expect(screen.getByText("Reading usage")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "7d" }));
    await act(async () => pending.get(30)!({ ok: true, value: report("m", 1) }));
    expect(screen.getByText("Reading usage")).toBeTruthy();
    await act(async () => pending.get(7)!({ ok: true, value: { since: today, buckets: [], threads: [] } }));
    expect(screen.getByText("No model calls in the last 7 days")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "24h" }));
    await act(async () => pending.get(1)!({ ok: false, message: "Usage is unavailable." }));
    expect(screen.getByRole("alert").textContent).toBe("Usage is unavailable.");
  });
});
