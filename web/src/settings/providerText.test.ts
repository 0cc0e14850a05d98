import { describe, expect, it } from "vitest";
import type { ModelEntry } from "../catalog/catalog";
import { modelEntry } from "../catalog/testing";
import type { ProviderStatus } from "../store/state";
import {
  allowanceOf,
  allowanceTone,
  clampPercent,
  cliStatusText,
  cliVerified,
  httpsUrl,
  modelPriceText,
  normalizeQuorvexAccount,
  observedText,
  packageLabel,
  subscriptionStatusText,
} from "./providerText";
import { usageChipText } from "./usageChipText";

const NOW = 1_800_000_000_000;

describe("agent status line", () => {
  const agent = (setup: Record<string, unknown> | undefined, extra: Partial<ProviderStatus> = {}): ProviderStatus => ({
    id: "codex",
    ...(setup ? { setup } : {}),
    ...extra,
  });
  it.each([
    { name: "no status", status: undefined, text: "Checking provider status…", check: false },
    { name: "no setup", status: agent(undefined), text: "Status unavailable. Refresh to retry.", check: false },
    { name: "not installed", status: agent({ installed: false }), text: "CLI not installed", check: false },
    {
      name: "CLI without its adapter",
      status: agent({ installed: false, missing: "Codex CLI is installed, but its Agent Client Protocol adapter is missing." }),
      text: "Codex CLI is installed, but its Agent Client Protocol adapter is missing.",
      check: false,
    },
    { name: "signed in", status: agent({ installed: true, authenticated: true }), text: "Signed in · verified", check: true },
    { name: "signed out", status: agent({ installed: true, authenticated: false }, { verifiedAtMs: NOW }), text: "Sign-in required", check: false },
    {
      name: "verified 30 s ago",
      status: agent({ installed: true }, { verifiedAtMs: NOW - 30_000 }),
      text: "Verified by a successful request just now. Live sign-in checks unavailable.",
      check: true,
    },
    {
      name: "verified an hour ago",
      status: agent({ installed: true }, { verifiedAtMs: NOW - 3_600_000 }),
      text: "Verified by a successful request 1h ago. Live sign-in checks unavailable.",
      check: true,
    },
    {
      name: "muse installed",
      status: { id: "muse", setup: { installed: true } },
      text: "CLI installed · Muse has no independent sign-in check. Verify with a test chat below.",
      check: false,
    },
    { name: "other installed", status: agent({ installed: true }), text: "CLI installed · verification unavailable. Refresh to retry.", check: false },
  ])("$name", ({ status, text, check }) => {
    expect(cliStatusText(status, NOW)).toBe(text);
    expect(cliVerified(status)).toBe(check);
  });
});

describe("allowance", () => {
  it.each([
    [74.6, "accent"],
    [75, "warn"],
    [89.9, "warn"],
    [90, "danger"],
    [140, "danger"],
  ] as const)("%s %% is %s", (percent, tone) => {
    expect(allowanceTone(percent)).toBe(tone);
  });

  it("bars are clamped to 0..100; readings keep only windows with a percentage", () => {
    expect([clampPercent(140), clampPercent(-3), clampPercent(42.5)]).toEqual([100, 0, 42.5]);
    const a = allowanceOf({
      id: "codex",
      allowance: { tier: "Pro", observedAtMs: NOW, windows: [{ label: "5h", usedPercent: 12.5, resetsAtMs: NOW + 1 }, { label: "bad" }], detail: "" },
    });
    expect(a).toEqual({ tier: "Pro", observedAtMs: NOW, windows: [{ label: "5h", usedPercent: 12.5, resetsAtMs: NOW + 1 }], detail: null });
    expect(allowanceOf({ id: "codex" })).toBeNull();
  });

  it("observedText", () => {
    expect(observedText(NOW - 10_000, NOW)).toBe("observed just now");
    expect(observedText(NOW - 5 * 60_000, NOW)).toBe("observed 5m ago");
  });
});

describe("server-supplied links", () => {
  it.each([
    ["https://docs.example.com/setup", "https://docs.example.com/setup"],
    ["http://docs.example.com/setup", null],
    ["javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["/relative", null],
    [42, null],
  ])("%s", (value, url) => {
    expect(httpsUrl(value)).toBe(url);
  });
});

describe("Quorvex texts", () => {
  it("package labels and subscription lines", () => {
    expect([packageLabel("monthly_10"), packageLabel("topup_5"), packageLabel("odd-pack_x")]).toEqual([
      "Monthly subscription",
      "topup 5",
      "odd pack x",
    ]);
    const end = 1_900_000_000;
    const date = new Date(end * 1000).toLocaleDateString(undefined, { dateStyle: "short" });
    const sub = { id: "s", packageId: "monthly_10", cancelAtPeriodEnd: false };
    expect(subscriptionStatusText({ ...sub, status: "past_due" })).toBe("past due");
    expect(subscriptionStatusText({ ...sub, status: "active", currentPeriodEnd: end })).toBe(`active · renews ${date}`);
    expect(subscriptionStatusText({ ...sub, status: "active", currentPeriodEnd: end, cancelAtPeriodEnd: true })).toBe(`active · ends ${date}`);
    expect(subscriptionStatusText({ ...sub, status: "past_due", currentPeriodEnd: end })).toBe(`past due · period ends ${date}`);
  });

  it("account reader keeps a null subscription list apart from an empty one", () => {
    expect(normalizeQuorvexAccount({ user: { email: "a@b", credits: 12.5 }, subscriptions: null, subscriptionError: "down" })).toEqual({
      user: { email: "a@b", credits: 12.5 },
      subscriptions: null,
      subscriptionError: "down",
    });
    expect(normalizeQuorvexAccount({ user: { email: "a@b" }, subscriptions: [] })?.subscriptions).toEqual([]);
    expect(normalizeQuorvexAccount({})).toBeNull();
  });
});

describe("modelPriceText", () => {
  const m = (cost: ModelEntry["cost"]): ModelEntry => modelEntry("m", { cost });
  it.each([
    { cost: null, text: "" },
    { cost: { input: 2.5, output: 10, cached: 2.5, currency: "USD" }, text: " · $2.5/$10 per 1M" },
    { cost: { input: 0.123456, output: 1, cached: 1, currency: null }, text: " · $0.1235/$1 per 1M" },
    { cost: { input: 40, output: 120, cached: 40, currency: "credits" }, text: " · 40 credits/120 credits per 1M" },
    { cost: { input: 3, output: 9, cached: 3, currency: "EUR" }, text: " · 3/9 per 1M" },
    { cost: { input: 1, output: 1, cached: 1, image: 0.04, imageUnit: "image", currency: "USD" }, text: " · $0.04/image" },
  ])("$text", ({ cost, text }) => {
    expect(modelPriceText(m(cost))).toBe(text);
  });
});

describe("usage chip", () => {
  const status = (windows: unknown[]): ProviderStatus => ({ id: "codex", kind: "subscription", allowance: { observedAtMs: NOW - 5 * 60_000, windows } });
  it.each([
    {
      name: "two of three windows in the text, all in the tooltip",
      provider: "codex" as const,
      status: status([
        { label: "5h", usedPercent: 12.4 },
        { label: "week", usedPercent: 80.6 },
        { label: "month", usedPercent: 3 },
      ]),
      text: "ChatGPT 5h 12% · week 81%",
      tooltip: "5h: 12% used. week: 81% used. month: 3% used. observed 5m ago.",
    },
    { name: "openrouter", provider: "openrouter" as const, status: undefined, text: "OpenRouter API usage", tooltip: "API usage is unavailable here; OpenRouter usage is billed separately." },
    { name: "quorvex", provider: "quorvex" as const, status: undefined, text: "Quorvex credits", tooltip: "Your Quorvex credit balance is shown in Settings." },
    { name: "no reading", provider: "antigravity" as const, status: status([]), text: "Google usage unavailable", tooltip: "Subscription allowance unavailable. Refresh after a successful request." },
  ])("$name", ({ provider, status: s, text, tooltip }) => {
    expect(usageChipText(provider, s, NOW)).toEqual({ text, tooltip });
  });
});
