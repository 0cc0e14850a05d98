import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Controller } from "../controller";
import type { FoldMeta, ModelCall } from "../fold/types";
import { DRAFT_PREFIX } from "../composer/drafts";
import { COMPOSER_FIELD_ATTRIBUTE } from "./composerBridge";
import type { ModelEntry } from "../catalog/catalog";
import { GoalCard } from "./GoalCard";
import { FakeApi, modelEntry, mount, readyController, settle } from "./testing";

const NOW = Date.parse("2026-03-01T10:30:00.000Z");
const MIN = 60_000;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.useRealTimers();
});

const call = (turnId: string, tokens: number, modelId = "priced"): ModelCall => ({
  turnId,
  modelId,
  promptTokens: tokens,
  outputTokens: 0,
  inputTokens: tokens,
  cachedTokens: 0,
  cacheReadTokens: 0,
  cacheWriteTokens: 0,
  reasoningTokens: 0,
  durationMs: null,
});

async function setup(
  meta: Partial<FoldMeta>,
  props: { running?: boolean; readOnly?: boolean; models?: ModelEntry[] } = {},
) {
  const api = new FakeApi().on("goal", () => ({ turnId: null })).on("sendTurn", () => ({ turnId: "t9", disposition: "started" }));
  const c: Controller = await readyController(api, { m1: {} });
  c.patchMeta("m1", { goalSeen: true, ...meta });
  c.update((s) => ({ ...s, models: props.models ?? [] }));
  c.patchFold("m1", (f) => ({
    ...f,
    turns: { a: { turnId: "a", startedAt: NOW - 25 * MIN }, paused: { turnId: "paused", startedAt: NOW - 15 * MIN } },
  }));
  mount(c, <GoalCard sessionId="m1" running={props.running ?? false} readOnly={props.readOnly ?? false} />);
  return { api, c };
}

const active = {
  goal: { objective: "Ship the release", status: "active", percentComplete: 42.4, currentWork: "Fixing tests", nextWork: "Tag it" },
  goalSince: NOW - 30 * MIN,
  goalPauses: [{ from: NOW - 20 * MIN, to: NOW - 10 * MIN }],
  calls: { c1: call("a", 1500), c2: call("paused", 90_000) },
};

const priced = (currency: string | null = null): ModelEntry =>
  modelEntry("priced", { cost: { input: 100, output: 0, cached: 0, currency } });

const figure = (label: string) => screen.getByText(label).nextElementSibling?.textContent;

describe("GoalCard", () => {
  it("active: elapsed without the pause, ticking each second; turns and tokens of the goal's window only", async () => {
    await setup(active, { models: [priced()] });
    const card = screen.getByRole("region", { name: "Goal" });
    expect(card.textContent).toContain("In progress");
    expect(card.textContent).toContain("42%");
    expect(screen.getByRole("progressbar", { name: "Goal progress" }).getAttribute("aria-valuenow")).toBe("42");
    expect(figure("Running for")).toBe("20m");
    expect(figure("Turns")).toBe("1");
    expect(figure("Tokens")).toBe("1.5k");
    expect(figure("Cost")).toBe("$0.150");
    expect(figure("Last update")).toBe("None yet");
    expect(card.textContent).toContain("Fixing tests");
    await act(() => vi.advanceTimersByTimeAsync(61_000));
    expect(figure("Running for")).toBe("21m 1s");
  });

  it("cost: a call without a listed price shows ≥ and why; no priced turn shows Not known", async () => {
    await setup({ ...active, calls: { ...active.calls, c3: call("a", 10, "unlisted-model") } }, { models: [priced()] });
    expect(figure("Cost")).toBe("≥ $0.150");
    expect(screen.getByText("≥ $0.150").parentElement?.getAttribute("title")).toContain("One of its models has no listed price");
    cleanup();
    await setup(active);
    expect(figure("Cost")).toBe("Not known");
  });

  it.each([
    ["budget_limited", "Out of budget", ["Keep going", "New goal", "Clear"]],
    ["paused", "Paused", ["Resume goal", "New goal", "Clear"]],
    ["complete", "Done", ["New goal"]],
    ["weird-new_state", "Weird new state", ["Resume goal", "New goal", "Clear"]],
  ])("status %s: %s with its actions", async (status, label, actions) => {
    await setup({ ...active, goal: { ...active.goal, status }, goalStatusAt: NOW - 5 * MIN });
    const card = screen.getByRole("region", { name: "Goal" });
    expect(card.textContent).toContain(label);
    expect(figure("Ran for")).toBe("15m");
    const buttons = [...card.querySelectorAll("button")].map((b) => b.textContent).filter((t) => t && !t.startsWith("Goal"));
    expect(buttons).toEqual(actions);
  });

  it("Keep going sends the follow-up; Pause and Clear post the action; a running turn offers Stop turn", async () => {
    const { api } = await setup({ ...active, goal: { ...active.goal, status: "budget_limited" } });
    fireEvent.click(screen.getByRole("button", { name: "Keep going" }));
    await act(settle);
    expect(api.callsOf("sendTurn")[0][1]).toBe("Keep working toward the goal: Ship the release");
    cleanup();
    const second = await setup(active, { running: true });
    expect(screen.getByRole("button", { name: "Stop turn" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Pause goal" }));
    await act(settle);
    expect(second.api.callsOf("goal")).toEqual([["m1", "pause", undefined]]);
  });

  it("read-only: no actions; hidden: nothing; folded: objective in the header", async () => {
    await setup(active, { readOnly: true });
    expect(screen.queryByRole("button", { name: "Pause goal" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { expanded: true }));
    expect(screen.getByRole("button", { expanded: false }).textContent).toContain("Ship the release");
    fireEvent.click(screen.getByRole("button", { name: "Hide the goal" }));
    expect(screen.queryByRole("region", { name: "Goal" })).toBeNull();
  });

  it("Change goal writes into the composer's draft, not into another text field, and focuses the composer", async () => {
    const { c } = await setup(active);
    const question = document.createElement("input");
    question.value = "a question's free text";
    const composer = document.createElement("textarea");
    composer.setAttribute(COMPOSER_FIELD_ATTRIBUTE, "m1");
    composer.value = "tidy the changelog";
    document.body.prepend(question);
    document.body.append(composer);
    localStorage.setItem(`${DRAFT_PREFIX}m1`, "tidy the changelog");
    fireEvent.click(screen.getByRole("button", { name: "Change goal" }));
    expect(c.state.draftHandoff).toMatchObject({ key: "m1", text: "/goal tidy the changelog" });
    act(() => vi.advanceTimersToNextFrame());
    expect(document.activeElement).toBe(composer);
    localStorage.removeItem(`${DRAFT_PREFIX}m1`);
    fireEvent.click(screen.getByRole("button", { name: "Change goal" }));
    expect(c.state.draftHandoff?.text).toBe("/goal ");
    question.remove();
    composer.remove();
  });

  it("no goal and the server has reported none: no card", async () => {
    await setup({ goal: null });
    expect(screen.queryByRole("region", { name: "Goal" })).toBeNull();
  });
});
