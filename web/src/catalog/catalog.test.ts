// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  agentName,
  callCost,
  formatMoney,
  lookupPrice,
  normalizeCost,
  normalizeModels,
  normalizeTitleSettings,
  priceTable,
  providerCatalog,
  providerOfSession,
} from "./catalog";

const row = (id: string) => priceTable.find(([k]) => k === id)![1];

describe("providers", () => {
  it("lists the five providers in picker order", () => {
    expect(providerCatalog.map((p) => p.id)).toEqual(["codex", "muse", "antigravity", "quorvex", "openrouter"]);
  });

  it.each([
    ["codex:123", "codex"],
    ["antigravity:x", "antigravity"],
    ["quorvex:x", "quorvex"],
    ["openrouter:x", "openrouter"],
    ["codex123", "muse"],
    ["muse:abc", "muse"],
    ["0b8f-uuid", "muse"],
    ["", "muse"],
  ])("providerOfSession(%j) = %s", (id, provider) => {
    expect(providerOfSession(id)).toBe(provider);
  });

  it.each([
    ["muse", "Muse"],
    ["codex", "Codex"],
    ["antigravity", "Antigravity"],
    ["quorvex", "Quorvex"],
    ["openrouter", "OpenRouter"],
  ] as const)("the agent of %s is named %s", (provider, name) => {
    expect(agentName(provider)).toBe(name);
  });
});

describe("lookupPrice", () => {
  it.each([
    ["muse-spark-1.2", "muse-spark-1.2"],
    ["muse-spark-1.3-contributor", "muse-spark-1.3-contributor"],
    ["muse-spark-2.0", "muse-spark-1.1"],
    ["muse-spark-9-preview", "muse-spark-1.1"],
    ["muse-spark-2.0-Contributor", "muse-spark-1.2-contributor"],
    ["muse-spark-contributor-x", "muse-spark-1.2-contributor"],
  ])("%s is priced as %s", (id, expected) => {
    expect(lookupPrice(id)).toBe(row(expected));
  });

  it.each([[""], [null], ["gpt-5"], ["muse-spar"], ["other-muse-spark-1.1"]])("%j has no price", (id) => {
    expect(lookupPrice(id)).toBeNull();
  });
});

describe("callCost", () => {
  const cost = { input: 2, output: 10, cached: 0.5, currency: "USD" };
  it.each([
    ["no cache", { promptTokens: 1_000_000, outputTokens: 100_000 }, 2 + 1],
    ["part cached", { promptTokens: 1_000_000, outputTokens: 0, cachedTokens: 400_000 }, 0.6 * 2 + 0.4 * 0.5],
    ["cache above prompt", { promptTokens: 1000, outputTokens: 0, cachedTokens: 5000 }, (1000 * 0.5) / 1e6],
    ["negative cache", { promptTokens: 1000, outputTokens: 0, cachedTokens: -5 }, (1000 * 2) / 1e6],
  ])("%s", (_n, call, expected) => {
    expect(callCost(cost, call)).toBeCloseTo(expected, 12);
  });
});

describe("formatMoney", () => {
  it.each([
    [0, undefined, "$0"],
    [0.005, undefined, "$0.0050"],
    [0.5, undefined, "$0.500"],
    [12.3456, undefined, "$12.35"],
    [1, "USD", "$1.00"],
    [0, "EUR", "EUR 0"],
    [3.5, "EUR", "EUR 3.50"],
    [2, null, "$2.00"],
  ])("formatMoney(%s, %s) = %s", (amount, currency, text) => {
    expect(formatMoney(amount, currency as string | null | undefined)).toBe(text);
  });
});

describe("normalizers", () => {
  it.each([
    ["text input", { input: "2.5", output: 10 }, { input: 2.5, output: 10, cached: 2.5, currency: null }],
    ["image price", { input: 1, output: 2, cached: 0.1, image: "0.04", currency: "EUR" }, { input: 1, output: 2, cached: 0.1, image: 0.04, imageUnit: "image", currency: "EUR" }],
    ["image unit", { input: 1, output: 2, image: 3, imageUnit: "megapixel" }, { input: 1, output: 2, cached: 1, image: 3, imageUnit: "megapixel", currency: null }],
    ["blank text", { input: " ", output: 2 }, null],
    ["no output", { input: 1 }, null],
    ["infinite", { input: Infinity, output: 2 }, null],
    ["not an object", 5, null],
  ])("normalizeCost %s", (_n, value, expected) => {
    expect(normalizeCost(value)).toEqual(expected);
  });

  it("normalizeModels reads a reply or a bare list, skipping bad elements", () => {
    const list = [
      { modelId: "muse-spark-1.2", isDefault: true, isActive: "yes", contextLimit: 1000, inputModalities: ["text", 3] },
      { modelId: "" },
      "junk",
      { modelId: "x", displayLabel: "X model", description: "Helps product improvement", cost: { input: 1 } },
      { modelId: "y", cost: { input: 1, output: 2 }, outputModalities: ["image"] },
    ];
    const fromReply = normalizeModels({ models: list });
    expect(normalizeModels(list)).toEqual(fromReply);
    expect(normalizeModels({ models: "no" })).toEqual([]);
    expect(fromReply.map((m) => m.modelId)).toEqual(["muse-spark-1.2", "x", "y"]);
    expect(fromReply[0]).toEqual({
      modelId: "muse-spark-1.2",
      displayLabel: "muse-spark-1.2",
      description: null,
      isDefault: true,
      isActive: false,
      contextLimit: 1000,
      outputLimit: null,
      cost: row("muse-spark-1.2"),
      contributor: false,
      inputModalities: ["text"],
    });
    expect(fromReply[1]).toMatchObject({ displayLabel: "X model", contributor: true, cost: null });
    expect(fromReply[2]).toMatchObject({ cost: { input: 1, output: 2, cached: 1, currency: null }, outputModalities: ["image"] });
  });

  it("a cost without output falls back to the built-in table", () => {
    expect(normalizeModels([{ modelId: "muse-spark-1.3", cost: { input: 9 } }])[0].cost).toBe(row("muse-spark-1.3"));
  });

  it.each([
    [{ enabled: false, modelId: "m" }, { enabled: false, modelId: "m" }],
    [{ enabled: "no", modelId: "  " }, { enabled: true, modelId: null }],
    [null, { enabled: true, modelId: null }],
    [[1], { enabled: true, modelId: null }],
  ])("normalizeTitleSettings(%j)", (reply, expected) => {
    expect(normalizeTitleSettings(reply)).toEqual(expected);
  });
});
