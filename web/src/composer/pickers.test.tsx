// The composer's pickers against the real controller over a fake client.

import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, vi, describe, expect, it } from "vitest";
import type { Controller } from "../controller";
import { FakeApi, failure, session } from "../controller/testing/fakeApi";
import { ControllerProvider } from "../store/react";
import type { Route } from "../store/routes";
import { TooltipProvider } from "../ui";
import { ComposerStatusLine } from "./ComposerStatusLine";
import { EffortPicker } from "./EffortPicker";
import { ModelPicker } from "./ModelPicker";
import { PermissionsPicker } from "./PermissionsPicker";
import { ProviderPicker } from "./ProviderPicker";
import { bootOnRoute, installPageStubs, modelEntry } from "./testing/fixtures";

// Menus and dialogs mount slowly on a loaded machine; the first test also pays for the imports.
vi.setConfig({ testTimeout: 20_000 });

beforeAll(installPageStubs);
afterEach(cleanup);

const model = modelEntry;

async function boot(api: FakeApi, route: Route, prefs: Record<string, unknown> = { provider: "muse" }) {
  api
    .on("listProjects", () => [{ cwd: "/srv/app", displayName: "app", pinned: false }])
    .on("listSessions", () => [session("m1"), session("codex:c1"), session("antigravity:a1")])
    .on("loadTranscript", () => ({ events: [], pending: { approvals: [], userInputs: [] }, msp: null, lastSeq: 0 }))
    .on("setApprovalMode", () => undefined)
    .on("setSessionModel", () => undefined)
    .on("setReasoningEffort", () => undefined);
  return bootOnRoute(api, route, prefs);
}

function show(c: Controller, node: React.ReactNode) {
  return render(
    <ControllerProvider controller={c}>
      <TooltipProvider>{node}</TooltipProvider>
    </ControllerProvider>,
  );
}

/** Radix menus open on a primary-button pointer press. */
const press = (element: HTMLElement) => fireEvent.pointerDown(element, { button: 0, ctrlKey: false, pointerType: "mouse" });

describe("provider picker", () => {
  it("on a new-thread page switches the default provider without a dialog", async () => {
    const c = await boot(new FakeApi(), { kind: "new", cwd: "/srv/app" });
    show(c, <ProviderPicker sessionId={null} side="bottom" />);
    press(screen.getByRole("button", { name: /^Provider: / }));
    const menu = await screen.findByRole("menu");
    expect(within(menu).getAllByRole("menuitemradio").map((i) => i.textContent?.split("·")[0])).toHaveLength(5);
    fireEvent.click(within(menu).getByRole("menuitemradio", { name: /Google AI Pro/ }));
    expect(c.state.prefs.provider).toBe("antigravity");
    expect(c.state.route).toEqual({ kind: "new", cwd: "/srv/app" });
  });

  it("inside a thread hands over instead of switching the default provider", async () => {
    const c = await boot(new FakeApi(), { kind: "thread", sessionId: "codex:c1" }, { provider: "codex" });
    show(c, <ProviderPicker sessionId="codex:c1" side="top" />);
    press(screen.getByRole("button", { name: /^Provider: / }));
    expect(await screen.findByText("Switch providers with a reviewed context handoff, or start fresh.")).toBeTruthy();
    fireEvent.click(screen.getByRole("menuitemradio", { name: /Muse Code Pro/ }));
    // an empty thread has nothing to hand over: the handoff says so and nothing switches
    expect(c.state.toasts.map((t) => t.title)).toEqual(["No saved context available"]);
    expect(c.state.prefs.provider).toBe("codex");
    expect(c.state.route).toEqual({ kind: "thread", sessionId: "codex:c1" });
  });
});

describe("model picker", () => {
  it.each([
    [15, false],
    [16, true],
  ])("with %d models the search field is %s", async (count, searching) => {
    const models = Array.from({ length: count }, (_, i) => model(`m-${i}`, { displayLabel: `Model ${i}` }));
    const c = await boot(new FakeApi().on("listModels", () => models), { kind: "new", cwd: "/srv/app" });
    await waitFor(() => expect(c.state.models).toHaveLength(count));
    show(c, <ModelPicker sessionId={null} side="bottom" />);
    act(() => c.setPicker("model"));
    await screen.findByRole("menu");
    expect(screen.queryByRole("textbox", { name: "Search models" }) !== null).toBe(searching);
    if (!searching) return;
    fireEvent.change(screen.getByRole("textbox", { name: "Search models" }), { target: { value: "model 1" } });
    expect(screen.getAllByRole("menuitemradio").map((i) => i.getAttribute("aria-checked") !== null && i.textContent)).toEqual([
      "Model 1",
      "Model 10",
      "Model 11",
      "Model 12",
      "Model 13",
      "Model 14",
      "Model 15",
    ]);
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Model 12" }));
    expect(c.state.prefs.defaultModelId).toBe("m-12");
  });

  it("a failed load shows the error with a way to try again", async () => {
    const api = new FakeApi().on("listModels", () => Promise.reject(failure("server down", null, 0)));
    const c = await boot(api, { kind: "new", cwd: "/srv/app" });
    await waitFor(() => expect(c.state.modelsError).toBe("server down"));
    show(c, <ModelPicker sessionId={null} side="bottom" />);
    act(() => c.setPicker("model"));
    expect(await screen.findByText("Models did not load: server down")).toBeTruthy();
    api.on("listModels", () => [model("back", { displayLabel: "Back again" })]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Try again" }));
    expect(await screen.findByRole("menuitemradio", { name: "Back again" })).toBeTruthy();
  });

  it("shows a free Quorvex model with FREE under Free models, and the contributor badge on the button", async () => {
    const free = { input: 0, output: 0, cached: 0, currency: "credits" };
    const api = new FakeApi().on("listModels", () => [
      model("q-free", { displayLabel: "Q Free", cost: free }),
      model("q-paid-contributor", { displayLabel: "Q Paid", cost: { ...free, input: 1, output: 2 }, contributor: true }),
    ]);
    const c = await boot(api, { kind: "new", cwd: "/srv/app" }, { provider: "quorvex", defaultModelId: "q-paid-contributor" });
    await waitFor(() => expect(c.state.models).toHaveLength(2));
    show(c, <ModelPicker sessionId={null} side="bottom" />);
    expect(screen.getByRole("button", { name: "Model: Q Paid" }).textContent).toContain("Contributor");
    act(() => c.setPicker("model"));
    const menu = await screen.findByRole("menu");
    expect(menu.textContent).toMatch(/^ModelFree modelsQ FreeFREE.*Paid modelsQ PaidContributor/);
  });
});

describe("effort", () => {
  it("Auto: dimmed slider at Medium with the switch on; sliding to High sets high and turns it off", async () => {
    const c = await boot(new FakeApi(), { kind: "thread", sessionId: "m1" });
    show(c, <EffortPicker sessionId="m1" side="top" />);
    expect(screen.getByRole("button", { name: "Reasoning effort: Auto" })).toBeTruthy();
    act(() => c.setPicker("effort"));
    const thumb = await screen.findByRole("slider", { name: "Reasoning effort" });
    await waitFor(() => expect(document.activeElement).toBe(thumb));
    expect(thumb.getAttribute("aria-valuenow")).toBe("3");
    expect(screen.getByRole("switch", { name: "Let Muse decide" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByText("Muse picks the effort for each turn")).toBeTruthy();
    fireEvent.keyDown(thumb, { key: "ArrowRight" });
    expect(c.state.prefs.providerEfforts.muse).toBe("high");
    expect(screen.getByRole("switch", { name: "Let Muse decide" }).getAttribute("aria-checked")).toBe("false");
    expect(screen.getByText("Thinks harder problems through")).toBeTruthy();
  });

  it("turning Let Muse decide off with the slider at Max sets max; on sets Auto", async () => {
    const c = await boot(new FakeApi(), { kind: "new", cwd: "/srv/app" });
    show(c, <EffortPicker sessionId={null} side="bottom" />);
    act(() => c.setPicker("effort"));
    fireEvent.keyDown(await screen.findByRole("slider"), { key: "End" });
    expect(c.state.prefs.effort).toBe("max");
    fireEvent.click(screen.getByRole("switch", { name: "Let Muse decide" }));
    expect(c.state.prefs.effort).toBeNull();
    fireEvent.click(screen.getByRole("switch", { name: "Let Muse decide" }));
    expect(c.state.prefs.effort).toBe("max");
  });

  it("an Antigravity thread offers exactly Auto, Low, Medium and High, and CLI permissions", async () => {
    const c = await boot(new FakeApi(), { kind: "thread", sessionId: "antigravity:a1" });
    show(
      c,
      <>
        <EffortPicker sessionId="antigravity:a1" side="top" />
        <PermissionsPicker sessionId="antigravity:a1" side="top" />
      </>,
    );
    expect(screen.getByText("CLI permissions")).toBeTruthy();
    press(screen.getByRole("button", { name: /^Antigravity reasoning effort: / }));
    const items = within(await screen.findByRole("menu")).getAllByRole("menuitemradio");
    expect(items.map((i) => i.textContent?.match(/^(Auto|Low|Medium|High)/)?.[0])).toEqual(["Auto", "Low", "Medium", "High"]);
    fireEvent.click(items[3]);
    expect(c.state.prefs.providerEfforts.antigravity).toBe("high");
  });
});

describe("Muse permissions", () => {
  it("Full access waits for its confirmation; Keep asking leaves the mode", async () => {
    const api = new FakeApi();
    const c = await boot(api, { kind: "thread", sessionId: "m1" });
    show(c, <PermissionsPicker sessionId="m1" side="top" />);
    act(() => c.setPicker("permissions"));
    fireEvent.click(await screen.findByRole("menuitemradio", { name: /Full access/ }));
    expect(await screen.findByRole("dialog", { name: "Give Muse full access?" })).toBeTruthy();
    expect(api.callsOf("setApprovalMode")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Keep asking" }));
    expect(c.state.picker).toBeNull();
    act(() => c.setPicker("confirmFullAccess"));
    fireEvent.click(await screen.findByRole("button", { name: "Allow full access" }));
    await waitFor(() => expect(api.callsOf("setApprovalMode")).toEqual([["m1", "allowAll"]]));
    show(c, <ComposerStatusLine chat={false} image={false} cwd="/srv/app" branch={null} running={false} sessionId="m1" />);
    // the button's label and the status line's warning
    expect(screen.getAllByText("Full access")).toHaveLength(2);
    expect(screen.getByRole("button", { name: "Permissions: Full access" }).getAttribute("data-tone")).toBe("warn");
  });

  it("answering approvals needs its confirmation, turns off at once, and warns while on", async () => {
    const c = await boot(new FakeApi(), { kind: "thread", sessionId: "m1" });
    show(
      c,
      <>
        <PermissionsPicker sessionId="m1" side="top" />
        <ComposerStatusLine chat={false} image={false} cwd="/srv/app" branch={null} running={false} sessionId="m1" />
      </>,
    );
    const button = () => screen.getByRole("button", { name: "Permissions: Ask first" });
    expect(screen.queryByText("Approvals answered for you")).toBeNull();
    expect(button().getAttribute("data-tone")).toBeNull();
    act(() => c.setPicker("permissions"));
    fireEvent.click(await screen.findByRole("switch", { name: "Answer approvals for me" }));
    expect(c.state.bypassAll).toBe(false);
    fireEvent.click(await screen.findByRole("button", { name: "Answer them for me" }));
    expect(c.state.bypassAll).toBe(true);
    expect(button().getAttribute("data-tone")).toBe("warn");
    expect(screen.getByText("Approvals answered for you")).toBeTruthy();
    act(() => c.setPicker("permissions"));
    fireEvent.click(await screen.findByRole("switch", { name: "Answer approvals for me" }));
    expect(c.state.bypassAll).toBe(false);
  });

  it("Codex shows its two modes; hosted providers show a fixed note", async () => {
    const c = await boot(new FakeApi(), { kind: "thread", sessionId: "codex:c1" }, { provider: "codex" });
    show(c, <PermissionsPicker sessionId="codex:c1" side="top" />);
    press(screen.getByRole("button", { name: "Codex permissions" }));
    fireEvent.click(await screen.findByRole("menuitemradio", { name: /Ask before commands/ }));
    await waitFor(() => expect(c.state.threads["codex:c1"].fold.meta.approvalMode).toBe("promptUnmatched"));
    cleanup();
    act(() => c.navigate({ kind: "new", cwd: "/srv/app" }));
    act(() => c.setDefaultProvider("openrouter"));
    show(c, <PermissionsPicker sessionId={null} side="bottom" />);
    expect(screen.getByText("Approve writes")).toBeTruthy();
  });
});
