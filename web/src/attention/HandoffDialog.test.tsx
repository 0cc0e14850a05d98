import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ModelEntry } from "../catalog/catalog";
import type { Controller } from "../controller";
import { HandoffHost } from "./HandoffDialog";
import { FakeApi, modelEntry, mount, readyController, session, settle } from "./testing";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const model = (modelId: string, displayLabel: string, free: boolean, contributor = false): ModelEntry =>
  modelEntry(modelId, { displayLabel, contributor, cost: { input: free ? 0 : 1, output: free ? 0 : 2, cached: 0, currency: "credits" } });

const history = {
  events: [{ method: "item/completed", params: { item: { itemId: "u1", kind: "userMessage", status: "completed", text: "Fix login" } }, at: 1, seq: 1 }],
  lastSeq: 1,
};

async function open(provider: "quorvex" | "codex", models: () => unknown) {
  const api = new FakeApi()
    .on("listModels", models)
    .on("startSession", (cwd: string | null, o: { provider: string }) => session(`${o.provider}:n1`, { cwd }))
    .on("sendTurn", () => ({ turnId: "t1", disposition: "started" }));
  const c: Controller = await readyController(api, { m1: history }, [session("m1")]);
  mount(c, <HandoffHost />);
  act(() => {
    c.openHandoff("m1", provider);
  });
  await act(settle);
  return { api, c };
}

const field = () => screen.getByLabelText("Context to share — editable") as HTMLTextAreaElement;

describe("HandoffDialog", () => {
  it("shows the text for review, edits it and starts the linked thread with the edited text and chosen model", async () => {
    const { api, c } = await open("quorvex", () => [model("p10", "Model 10", false), model("f1", "Lite", true, true), model("p2", "Model 2", false)]);
    expect(screen.getByRole("dialog").textContent).toContain("Continue with Quorvex");
    expect(field().value).toContain("Original request (from available history):\nFix login");
    expect(field().maxLength).toBe(48_000);
    expect(api.names("startSession", "sendTurn")).toEqual([]);
    const select = screen.getByLabelText("New model") as HTMLSelectElement;
    expect([...select.querySelectorAll("optgroup")].map((g) => g.label)).toEqual(["Free models", "Paid models"]);
    expect([...select.options].map((o) => o.textContent)).toEqual([
      "Provider default",
      "Lite · Contributor (data sharing)",
      "──────────",
      "Model 2",
      "Model 10",
    ]);
    fireEvent.change(select, { target: { value: "p2" } });
    fireEvent.change(field(), { target: { value: "Only this" } });
    expect(screen.getByText(/^9 \/ 48,000 characters\./)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Share context & continue" }));
    await act(settle);
    expect(api.callsOf("startSession")[0]).toEqual(["/srv/app", expect.objectContaining({ provider: "quorvex", modelId: "p2" })]);
    expect(api.callsOf("sendTurn")).toEqual([["quorvex:n1", "Only this", {}]]);
    expect(c.state.handoff).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a failed model load says so; a blank text cannot be sent; a failed start keeps the edited text", async () => {
    const { api, c } = await open("codex", () => Promise.reject(new Error("down")));
    expect(screen.getByRole("alert").textContent).toBe("Models unavailable. You can use the provider default, or configure it in Settings.");
    fireEvent.change(field(), { target: { value: "   " } });
    expect((screen.getByRole("button", { name: "Share context & continue" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field(), { target: { value: "Edited" } });
    api.on("startSession", () => Promise.reject(new Error("no connection")));
    fireEvent.click(screen.getByRole("button", { name: "Share context & continue" }));
    await act(settle);
    expect(screen.getByRole("alert").textContent).toMatch(/^Could not continue\./);
    expect(field().value).toBe("Edited");
    expect(c.state.handoff).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(c.state.handoff).toBeNull();
  });
});
