import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { TurnErrorClass } from "../cards";
import { fakeThreadController, projectSession, renderWith } from "../testing";
import { TurnFailure } from "./TurnFailure";

const classified = vi.hoisted(() => ({ value: null as TurnErrorClass | null }));
vi.mock("../cards", async (original) => ({
  ...(await original<typeof import("../cards")>()),
  classifyTurnError: () => classified.value,
}));

afterEach(cleanup);

function card(mode: string, prompt: string | null, remedy: TurnErrorClass["remedy"]) {
  classified.value = { kind: "image", remedy, message: "An image in this thread cannot be read." };
  const c = fakeThreadController();
  c.store.set((s) => ({ ...s, sessions: { s1: projectSession("s1", { mode }) } }));
  renderWith(
    c,
    <TurnFailure message="400 invalid image" retryable prompt={prompt} sessionId="s1" turnId="t1" readOnly={false} attachments={[]} />,
  );
  return c;
}

describe("classified failures", () => {
  it.each([
    ["project", "again", "compact", "Compact and retry", "compactAndRetry", ["s1", "again", {}]],
    ["project", null, "compact", "Compact this thread", "compactAndRetry", ["s1", "", {}]],
    ["project", "again", "fresh", "Start a fresh thread", "freshThread", ["s1", "again", {}]],
    ["image", "a fox", "compact", "Start a fresh image", "freshThread", ["s1", "a fox", {}]],
    ["project", "again", "none", "Compact the thread", "compactAndRetry", ["s1", ""]],
    ["image", "a fox", "none", "Start a fresh image", "freshThread", ["s1"]],
  ] as const)("%s thread, prompt %s, remedy %s: %s", async (mode, prompt, remedy, label, op, args) => {
    const c = card(mode, prompt, remedy);
    expect(screen.getByText("This thread cannot go on as it is")).toBeTruthy();
    expect(screen.getByText("400 invalid image")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: label })));
    expect(c.dismissTurnError).toHaveBeenCalledWith("s1", "t1");
    expect(c[op]).toHaveBeenCalledWith(...args);
  });
});
