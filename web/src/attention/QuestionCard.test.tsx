import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UserInputRequest } from "../fold/types";
import { FakeApi, failure, mount, readyController, settle, ThreadCards } from "./testing";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const colour = { id: "colour", header: "Style", question: "Which colour?", options: [{ label: "Red", description: "warm" }, { label: "Blue" }] };
const extras = {
  id: "extras",
  header: "",
  question: "Which extras?",
  options: [{ label: "Tests" }, { label: "Docs" }, { label: "Lint" }],
  selection: { mode: "multiple", maxSelections: 2 },
};
const why = { id: "why", question: "Why?" };

async function setup(questions: unknown[]) {
  const api = new FakeApi().on("answerUserInput", () => undefined).on("cancelUserInput", () => undefined);
  const request: UserInputRequest = { userInputId: "u1", sessionId: "m1", questions };
  const c = await readyController(api, { m1: { pending: { approvals: [], userInputs: [request] } } });
  mount(c, <ThreadCards sessionId="m1" />);
  return { api, c };
}

const answers = (api: FakeApi) => api.callsOf("answerUserInput").map((a) => a[2]);
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const position = () => screen.getByText(/\d \/ \d/).textContent;

describe("QuestionCard", () => {
  it("single choice on the last question submits 420 ms after the pick; a second pick replaces the first", async () => {
    const { api } = await setup([colour]);
    expect(screen.getByRole("region", { name: "Muse has a question" }).textContent).toContain("Style");
    fireEvent.click(screen.getByRole("radio", { name: /Red/ }));
    await wait(300);
    fireEvent.click(screen.getByRole("radio", { name: /Blue/ }));
    await wait(300);
    expect(answers(api)).toEqual([]);
    await wait(150);
    expect(answers(api)).toEqual([[{ questionId: "colour", selectedLabel: "Blue" }]]);
  });

  it("pages: a pick moves on, the last pick jumps to the first incomplete question instead of sending", async () => {
    const { api } = await setup([colour, why, extras]);
    expect(position()).toBe("1 / 3");
    expect((screen.getByRole("button", { name: "Previous question" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("radio", { name: /Red/ }));
    await wait(420);
    expect(position()).toBe("2 / 3");
    expect(screen.getByLabelText("Your answer").getAttribute("placeholder")).toBe("Type your answer");
    fireEvent.click(screen.getByRole("button", { name: "Next question" }));
    expect(screen.getByText("Choose up to 2")).toBeTruthy();
    fireEvent.click(screen.getByRole("checkbox", { name: "Docs" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Tests" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Lint" }));
    expect(screen.getByRole("checkbox", { name: "Lint" }).getAttribute("aria-checked")).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "Send answer" }));
    expect(position()).toBe("2 / 3");
    expect(answers(api)).toEqual([]);
    const field = screen.getByLabelText("Your answer");
    fireEvent.change(field, { target: { value: "  because  " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(position()).toBe("3 / 3");
    fireEvent.click(screen.getByRole("button", { name: "Send answer" }));
    await act(settle);
    expect(answers(api)).toEqual([
      [
        { questionId: "colour", selectedLabel: "Red" },
        { questionId: "why", freeText: "because" },
        { questionId: "extras", selectedLabels: ["Docs", "Tests"] },
      ],
    ]);
  });

  it("typing clears a single choice and the free text is what is sent; the primary button waits for an answer", async () => {
    const { api } = await setup([colour]);
    const send = screen.getByRole("button", { name: "Send answer" }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    fireEvent.click(screen.getByRole("radio", { name: /Red/ }));
    fireEvent.change(screen.getByLabelText("Answer something else"), { target: { value: "Green" } });
    expect(screen.getByRole("radio", { name: /Red/ }).getAttribute("aria-checked")).toBe("false");
    await wait(500); // typing cancelled the pending advance
    expect(answers(api)).toEqual([]);
    fireEvent.click(send);
    await act(settle);
    expect(answers(api)).toEqual([[{ questionId: "colour", freeText: "Green" }]]);
  });

  it("digit keys pick options when no approval waits, but not from a text field", async () => {
    const { api } = await setup([colour]);
    const field = screen.getByLabelText("Answer something else");
    field.focus();
    act(() => {
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "1", bubbles: true }));
    });
    await wait(500);
    expect(answers(api)).toEqual([]);
    field.blur();
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "2" }));
    });
    await wait(420);
    expect(answers(api)).toEqual([[{ questionId: "colour", selectedLabel: "Blue" }]]);
  });

  it("Skip skips the whole request; a failed answer keeps what was chosen", async () => {
    const { api, c } = await setup([colour]);
    api.on("answerUserInput", () => Promise.reject(failure("offline", null, 0)));
    fireEvent.click(screen.getByRole("radio", { name: /Blue/ }));
    await wait(420);
    await act(settle);
    expect(c.state.toasts.at(-1)).toMatchObject({ title: "Answer not sent", detail: "offline" });
    expect(screen.getByRole("radio", { name: /Blue/ }).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Skip" }));
    await act(settle);
    expect(api.callsOf("cancelUserInput")).toEqual([["m1", "u1"]]);
  });

  it("a request without questions renders nothing", async () => {
    await setup([]);
    expect(screen.queryByRole("region", { name: "Muse has a question" })).toBeNull();
  });
});
