import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { fakeController } from "../app/testing/fakeController";
import type { ModelEntry } from "../catalog/catalog";
import { modelEntry } from "../catalog/testing";
import type { Outcome } from "../controller/providers";
import type { Preferences } from "../prefs/prefs";
import { ControllerProvider } from "../store/react";
import type { AppState, ProviderStatus } from "../store/state";
import { TooltipProvider } from "../ui";
import { installResizeObserver } from "../ui/testing";
import { codeDigits } from "./QuorvexBlock";
import { SettingsPage } from "./SettingsPage";

beforeAll(installResizeObserver);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const ok = <T,>(value: T): Outcome<T> => ({ ok: true, value });

const entry = modelEntry;

/** The fake controller with every settings operation recorded. */
function host(patch: Partial<AppState> = {}, prefs: Partial<Preferences> = {}) {
  const base = fakeController(patch);
  base.update((s) => ({ ...s, prefs: { ...s.prefs, ...prefs } }));
  const rec = (name: string) =>
    vi.fn((...args: unknown[]) => {
      base.calls.push(`${name}:${JSON.stringify(args)}`);
    });
  const models = vi.fn(async (provider: string): Promise<Outcome<ModelEntry[]>> => ok([entry(`${provider}-a`), entry(`${provider}-b`, { contextLimit: 200000 })]));
  const controller = Object.assign(base, {
    goBack: rec("goBack"),
    loadProviderStatuses: vi.fn(async () => true),
    loadModels: vi.fn(async () => undefined),
    providerModels: models,
    setDefaultProvider: vi.fn((p: string) => {
      base.calls.push(`setDefaultProvider:${p}`);
      base.update((s) => ({ ...s, prefs: { ...s.prefs, provider: p as Preferences["provider"] } }));
    }),
    setProviderDefaultModel: rec("setProviderDefaultModel"),
    setProviderDefaultMode: rec("setProviderDefaultMode"),
    setProviderDefaultEffort: rec("setProviderDefaultEffort"),
    defaultEffortFor: (p: string) => (base.state.prefs.providerEfforts as Record<string, string | null>)[p] ?? null,
    defaultModeFor: (p: string) => (base.state.prefs.providerModes as Record<string, string>)[p] ?? "onRequest",
    setGroupBy: rec("setGroupBy"),
    setTitleEnabled: vi.fn(async (on: boolean) => void base.calls.push(`setTitleEnabled:${on}`)),
    setTitleModel: vi.fn(async (id: string | null) => void base.calls.push(`setTitleModel:${id}`)),
    askToNotify: vi.fn(async () => (base.calls.push("askToNotify"), true)),
    setBypassAll: rec("setBypassAll"),
    clearThreadBypass: rec("clearThreadBypass"),
    setupProvider: vi.fn(async () => ok("Terminal opened.")),
    setOpenRouterKey: vi.fn(async (..._args: unknown[]) => ok(undefined)),
    requestQuorvexCode: vi.fn(async () => ok(undefined)),
    verifyQuorvexCode: vi.fn(async () => ok({ email: "a@b.c", credits: 1 })),
    disconnectQuorvex: vi.fn(async () => ok(undefined)),
    quorvexAccount: vi.fn(async (): Promise<Outcome<never>> => ({ ok: false, message: "no account" })),
    quorvexCheckout: vi.fn(async () => ok("https://checkout.example.com/x")),
    setProvider: rec("setProvider"),
    send: vi.fn(async () => true),
  });
  return controller;
}

function mount(controller: ReturnType<typeof host>) {
  render(
    <ControllerProvider controller={controller}>
      <TooltipProvider>
        <SettingsPage />
      </TooltipProvider>
    </ControllerProvider>,
  );
}

async function openTab(name: string) {
  fireEvent.click(within(screen.getByRole("navigation", { name: "Settings sections" })).getByRole("button", { name }));
  await act(async () => {});
}

const pressed = (group: string) =>
  within(screen.getByRole("group", { name: group }))
    .getAllByRole("button")
    .filter((b) => b.getAttribute("aria-pressed") === "true")
    .map((b) => b.textContent);

describe("settings page", () => {
  it("opens on Connections and lists every tab", async () => {
    const c = host();
    mount(c);
    await act(async () => {});
    const nav = screen.getByRole("navigation", { name: "Settings sections" });
    expect(within(nav).getAllByRole("button").map((b) => b.textContent)).toEqual(["Connections", "Defaults", "Appearance", "Notifications", "Advanced"]);
    expect(within(nav).getByRole("button", { name: "Connections" }).getAttribute("aria-current")).toBe("page");
    expect(screen.getByText("Providers")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(c.calls).toContain("goBack:[]");
  });

  it("binds every defaults control to its operation", async () => {
    const c = host({ titleSettings: { enabled: true, modelId: null } }, { provider: "codex" });
    mount(c);
    await openTab("Defaults");
    fireEvent.change(screen.getByRole("combobox", { name: "Default provider" }), { target: { value: "muse" } });
    // the edited provider follows the new-thread provider
    expect((screen.getByRole("combobox", { name: "Provider defaults" }) as HTMLSelectElement).value).toBe("muse");
    await act(async () => {});
    fireEvent.change(screen.getByRole("combobox", { name: "Default model" }), { target: { value: "muse-b" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Default model" }), { target: { value: "" } });
    fireEvent.click(within(screen.getByRole("group", { name: "Permissions" })).getByRole("button", { name: "Deny unlisted" }));
    fireEvent.click(within(screen.getByRole("group", { name: "Reasoning effort" })).getByRole("button", { name: "High" }));
    fireEvent.click(within(screen.getByRole("group", { name: "Reasoning effort" })).getByRole("button", { name: "Auto" }));
    fireEvent.click(within(screen.getByRole("group", { name: "Arrange threads" })).getByRole("button", { name: "Status" }));
    fireEvent.click(screen.getByRole("switch", { name: "Generate titles" }));
    fireEvent.change(screen.getByRole("combobox", { name: "Title model" }), { target: { value: "muse-a" } });
    expect(c.calls.filter((x) => !x.startsWith("setPrefs"))).toEqual([
      "setDefaultProvider:muse",
      'setProviderDefaultModel:["muse","muse-b"]',
      'setProviderDefaultModel:["muse",null]',
      'setProviderDefaultMode:["muse","denyUnmatched"]',
      'setProviderDefaultEffort:["muse","high"]',
      'setProviderDefaultEffort:["muse",null]',
      'setGroupBy:["status"]',
      "setTitleEnabled:false",
      "setTitleModel:muse-a",
    ]);
  });

  it("asks before making full access a provider default", async () => {
    const c = host({}, { provider: "muse" });
    mount(c);
    await openTab("Defaults");
    fireEvent.click(screen.getByRole("button", { name: "Full access" }));
    expect(screen.getByRole("dialog", { name: "Give Muse full access?" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Keep asking" }));
    expect(c.calls.some((x) => x.includes("allowAll"))).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Full access" }));
    fireEvent.click(screen.getByRole("button", { name: "Allow full access" }));
    expect(c.calls).toContain('setProviderDefaultMode:["muse","allowAll"]');
  });

  it("shows a saved model that is no longer listed, and a failed list with its error", async () => {
    const c = host({}, { provider: "codex", providerModels: { codex: "gone-model" }, providerModes: { codex: "denyUnmatched" }, providerEfforts: { antigravity: "max" } });
    c.providerModels.mockImplementation(async (p: string) => (p === "quorvex" ? { ok: false, message: "down" } : ok([entry("codex-a")])));
    mount(c);
    await openTab("Defaults");
    const select = screen.getByRole("combobox", { name: "Default model" }) as HTMLSelectElement;
    expect(select.value).toBe("gone-model");
    expect(select.selectedOptions[0].textContent).toBe("gone-model (saved · unavailable)");
    expect(pressed("Permissions")).toEqual(["Workspace access"]);
    fireEvent.change(screen.getByRole("combobox", { name: "Provider defaults" }), { target: { value: "antigravity" } });
    await act(async () => {});
    expect(within(screen.getByRole("group", { name: "Reasoning effort" })).getAllByRole("button").map((b) => b.textContent)).toEqual(["Auto", "Low", "Medium", "High"]);
    expect(pressed("Reasoning effort")).toEqual([]);
    fireEvent.change(screen.getByRole("combobox", { name: "Provider defaults" }), { target: { value: "quorvex" } });
    await act(async () => {});
    expect(screen.getByRole("alert").textContent).toBe("Models are unavailable. Check this provider in Connections.");
    expect((screen.getByRole("combobox", { name: "Default model" }) as HTMLSelectElement).options.length).toBe(1);
    // the failed list can be loaded again
    c.providerModels.mockImplementation(async () => ok([entry("quorvex-free")]));
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await act(async () => {});
    expect(screen.queryByRole("alert")).toBeNull();
    expect((screen.getByRole("combobox", { name: "Default model" }) as HTMLSelectElement).options.length).toBe(2);
  });

  it("binds appearance, notifications and approvals", async () => {
    const c = host({ bypassThreads: ["a"] }, { zoom: 2 });
    mount(c);
    await openTab("Appearance");
    fireEvent.click(screen.getByRole("button", { name: "Dark" }));
    fireEvent.click(screen.getByRole("button", { name: "Catppuccin" }));
    expect((screen.getByRole("button", { name: "Zoom in" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Zoom out" }));
    fireEvent.click(screen.getByRole("button", { name: "175%" }));
    fireEvent.click(screen.getByRole("switch", { name: "Session statistics" }));
    expect(c.state.prefs).toMatchObject({ theme: "dark", codeTheme: "catppuccin", zoom: 1, showTelemetry: true });

    await openTab("Notifications");
    fireEvent.click(screen.getByRole("switch", { name: "Notifications" }));
    await act(async () => {});
    expect(c.calls).toContain("askToNotify");

    await openTab("Advanced");
    expect(screen.getByText("1 thread answering on their own")).toBeTruthy();
    fireEvent.click(screen.getByRole("switch", { name: "Answer approvals for me" }));
    fireEvent.click(screen.getByRole("button", { name: "Answer them for me" }));
    fireEvent.click(screen.getByRole("button", { name: "Ask again in all threads" }));
    expect(c.calls).toContain("setBypassAll:[true]");
    expect(c.calls).toContain("clearThreadBypass:[]");
    expect(screen.getByText("In memory only")).toBeTruthy();
    expect(screen.queryByRole("region", { name: "Updates" })).toBeNull();
  });

  it("shows the updates section only with an update manager, bound to its operations", async () => {
    const c = Object.assign(
      host({ updates: { status: "available", currentVersion: "0.14.8", update: { version: "0.15.0" }, progress: null, error: "offline", checkedAt: null } }),
      {
        downloadUpdate: vi.fn(async () => undefined),
        checkForUpdates: vi.fn(async () => undefined),
        restartToUpdate: vi.fn(async () => undefined),
        setAutoUpdate: vi.fn(),
        setUpdatesPaused: vi.fn(),
      },
    );
    mount(c);
    await openTab("Advanced");
    expect(screen.getByText("Ostravine 0.14.8")).toBeTruthy();
    expect(screen.getByText("offline")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Download" }));
    fireEvent.click(screen.getByRole("button", { name: "Check now" }));
    fireEvent.click(screen.getByRole("switch", { name: "Pause updates" }));
    fireEvent.click(screen.getByRole("switch", { name: "Automatic updates" }));
    expect([c.downloadUpdate.mock.calls.length, c.checkForUpdates.mock.calls.length]).toEqual([1, 1]);
    expect(c.setUpdatesPaused).toHaveBeenCalledWith(true);
    expect(c.setAutoUpdate).toHaveBeenCalledWith(false);
  });
});

describe("connections", () => {
  const openrouter = (credentials: Record<string, unknown>): ProviderStatus => ({ id: "openrouter", kind: "api", name: "OpenRouter", configured: false, credentials });

  it("saves a key, clears the field, and sends remember only where keys can be kept", async () => {
    for (const persistent of [true, false]) {
      const c = host({ providerStatuses: [openrouter({ persistentSupported: persistent, saved: false, source: "none" })] });
      mount(c);
      await act(async () => {});
      const field = screen.getByLabelText("API key") as HTMLInputElement;
      fireEvent.change(field, { target: { value: "  sk-or-v1-abc  " } });
      const box = screen.getByRole("checkbox");
      if (persistent) fireEvent.click(box);
      else expect((box as HTMLInputElement).disabled).toBe(true);
      fireEvent.click(screen.getByRole("button", { name: persistent ? "Save securely" : "Use for this session" }));
      await act(async () => {});
      expect(c.setOpenRouterKey).toHaveBeenCalledWith("sk-or-v1-abc", persistent, false);
      expect(field.value).toBe("");
      expect(screen.getByRole("status").textContent).toBe(
        persistent
          ? "API key saved in the system credential store for future launches. Availability and balance are checked when used."
          : "API key set for this session only. Any saved key remains available after restarting.",
      );
      expect(c.loadProviderStatuses).toHaveBeenCalledWith(true);
      cleanup();
    }
  });

  it("clears the field and closes the dialog as soon as the key is accepted, before the status refresh ends", async () => {
    const c = host({ providerStatuses: [openrouter({ persistentSupported: true, saved: true, source: "session" })] });
    mount(c);
    await act(async () => {});
    let finish: (ok: boolean) => void = () => undefined;
    c.loadProviderStatuses.mockImplementation(() => new Promise<boolean>((resolve) => (finish = resolve)));
    const field = screen.getByLabelText("API key") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "sk-or-v1-abc" } });
    fireEvent.click(screen.getByRole("button", { name: "Use for this session" }));
    await act(async () => {});
    expect(c.loadProviderStatuses).toHaveBeenCalledWith(true);
    expect(field.value).toBe("");
    expect(screen.getByRole("status").textContent).toBe("API key set for this session only. Any saved key remains available after restarting.");
    await act(async () => finish(true));
    fireEvent.click(screen.getByRole("button", { name: "Forget saved key" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Forget saved key" }));
    await act(async () => {});
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => finish(true));
  });

  it("forgets a saved key through its dialog; a failure keeps the field and shows the message", async () => {
    const c = host({ providerStatuses: [openrouter({ persistentSupported: true, saved: true, source: "session" })] });
    mount(c);
    await act(async () => {});
    expect(screen.getByText(/Active key: this session only\. A saved key will be used after restarting\./)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Forget saved key" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Forget saved key" }));
    await act(async () => {});
    expect(c.setOpenRouterKey).toHaveBeenLastCalledWith("", false, true);
    expect(screen.queryByRole("dialog")).toBeNull();
    c.setOpenRouterKey.mockResolvedValueOnce({ ok: false, message: "Keyring locked." });
    fireEvent.change(screen.getByLabelText("API key"), { target: { value: "k2" } });
    fireEvent.click(screen.getByRole("button", { name: "Use for this session" }));
    await act(async () => {});
    expect(screen.getByRole("status").textContent).toBe("Keyring locked.");
    expect((screen.getByLabelText("API key") as HTMLInputElement).value).toBe("k2");
  });

  it("opens set-up guides only at https addresses, and confirms set-up in a dialog", async () => {
    const c = host({
      providerStatuses: [
        { id: "codex", name: "ChatGPT Pro", setup: { installed: true, loginCommand: "codex login", docsUrl: "https://docs.example.com/codex" } },
        { id: "muse", name: "Muse Code Pro", setup: { installed: true, loginCommand: "muse login", docsUrl: "" } },
        { id: "antigravity", name: "Google AI Pro", setup: { installed: false, installCommand: "i", loginCommand: "l", docsUrl: "javascript:alert(1)" } },
      ],
    });
    mount(c);
    await act(async () => {});
    const links = screen.getAllByRole("link", { name: /Setup guide/ });
    expect(links.map((a) => a.getAttribute("href"))).toEqual(["https://docs.example.com/codex"]);
    fireEvent.click(screen.getByRole("button", { name: "Install & sign in" }));
    const dialog = screen.getByRole("dialog", { name: "Install Google AI Pro" });
    expect(within(dialog).getByText((_, el) => el?.tagName === "PRE" && el.textContent === "i\nl")).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Open terminal & continue" }));
    await act(async () => {});
    expect(c.setupProvider).toHaveBeenCalledWith("antigravity", "install");
    expect(screen.getByRole("status").textContent).toBe("Terminal opened.");
  });

  it("a provider list that cannot be read says so and offers to try again", async () => {
    const c = host();
    c.loadProviderStatuses.mockResolvedValue(false);
    mount(c);
    await act(async () => {});
    expect(screen.getByRole("alert").textContent).toBe("Provider status could not be read from Ostravine's server.");
    c.loadProviderStatuses.mockImplementation(async () => {
      c.update((s) => ({ ...s, providerStatuses: [{ id: "codex", setup: { installed: false } }] }));
      return true;
    });
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await act(async () => {});
    expect(screen.queryByRole("alert")).toBeNull();
    expect(c.loadProviderStatuses).toHaveBeenLastCalledWith(true);
    expect(screen.getByText("CLI not installed")).toBeTruthy();
  });

  it("signs in to Quorvex by code; an unreadable account after verifying still shows the user", async () => {
    const c = host({ providerStatuses: [{ id: "quorvex", configured: false, credentials: { persistentSupported: true, saved: false } }] });
    mount(c);
    await act(async () => {});
    fireEvent.change(screen.getByLabelText("Email address"), { target: { value: "  a@b.c " } });
    fireEvent.click(screen.getByRole("button", { name: "Email me a code" }));
    await act(async () => {});
    expect(c.requestQuorvexCode).toHaveBeenCalledWith("a@b.c");
    const verify = screen.getByRole("button", { name: "Verify & connect" }) as HTMLButtonElement;
    fireEvent.change(screen.getByLabelText("Six-digit code"), { target: { value: "12 34-5" } });
    expect(verify.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Six-digit code"), { target: { value: "12 34-56" } });
    fireEvent.click(verify);
    await act(async () => {});
    expect(c.verifyQuorvexCode).toHaveBeenCalledWith("a@b.c", "123456", true);
    expect(screen.getByText("Connected as a@b.c")).toBeTruthy();
    expect(screen.getByText("Subscription details could not be read. Refresh to retry.")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe("Quorvex is connected and stored securely on this computer.");
    expect(c.loadProviderStatuses).toHaveBeenLastCalledWith(true);
  });

  it("verifies Muse with a test chat", async () => {
    const c = host({ providerStatuses: [{ id: "muse", setup: { installed: true, loginCommand: "muse login" } }] });
    mount(c);
    await act(async () => {});
    fireEvent.click(screen.getByRole("button", { name: "Verify with test chat" }));
    await act(async () => {});
    expect(c.calls.filter((x) => x === "newChat" || x.startsWith("setProvider"))).toEqual(["newChat", 'setProvider:["muse"]']);
    expect(c.send).toHaveBeenCalledWith("Reply with exactly: Connection verified. Do not use tools or access any files.");
  });

  it("keeps only six digits of a sign-in code", () => {
    expect(codeDigits("12-3 4a5b67")).toBe("123456");
  });

  it("polls the balance after checkout until credits rise above the baseline", async () => {
    vi.useFakeTimers();
    const c = host({ providerStatuses: [{ id: "quorvex", configured: true, credentials: { persistentSupported: true, saved: true } }] });
    let credits = 100;
    c.quorvexAccount.mockImplementation(async () => ok({ user: { email: "a@b.c", credits }, subscriptions: [], subscriptionError: null }) as never);
    mount(c);
    await act(async () => {});
    expect(screen.getByText("Connected as a@b.c")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Top up £5 · 400 credits" }));
    await act(async () => {});
    fireEvent.click(screen.getByRole("link", { name: "Continue to secure Stripe checkout" }));
    await act(async () => vi.advanceTimersByTimeAsync(4000));
    expect(screen.getByText(/Waiting for payment confirmation/)).toBeTruthy();
    credits = 500;
    await act(async () => vi.advanceTimersByTimeAsync(4000));
    expect(screen.getByRole("status").textContent).toBe("Payment received — 400 credits added. Your balance is now 500 credits.");
    expect(screen.queryByRole("link", { name: "Continue to secure Stripe checkout" })).toBeNull();
    const polls = c.quorvexAccount.mock.calls.length;
    await act(async () => vi.advanceTimersByTimeAsync(12_000));
    expect(c.quorvexAccount.mock.calls.length).toBe(polls);
  });
});
