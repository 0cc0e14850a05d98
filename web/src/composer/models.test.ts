import { describe, expect, it } from "vitest";
import type { ModelCost, ModelEntry } from "../catalog/catalog";
import { groupModelsByPrice, modelFacts, modelLabel } from "./models";

const cost = (input: number, output: number, extra: Partial<ModelCost> = {}): ModelCost => ({
  input,
  output,
  cached: input,
  currency: "USD",
  ...extra,
});

const model = (modelId: string, patch: Partial<ModelEntry> = {}): ModelEntry => ({
  modelId,
  displayLabel: modelId,
  description: null,
  isDefault: false,
  isActive: false,
  contextLimit: null,
  outputLimit: null,
  cost: null,
  contributor: false,
  ...patch,
});

describe("model facts line", () => {
  it.each([
    [{ contextLimit: 200_000, cost: cost(1.25, 4.25) }, "200k token context · $1.25 in · $4.25 out / 1M tokens"],
    [{ contextLimit: null, cost: cost(0.123456, 2, { currency: "credits" }) }, "0.1235 credits in · 2 credits out / 1M tokens"],
    [{ contextLimit: 1_050_000, cost: null }, "1.1M token context"],
    [{ contextLimit: null, cost: cost(0, 0, { image: 0.04, imageUnit: "megapixel" }) }, "from $0.04 / megapixel"],
    [{ contextLimit: null, cost: cost(1, 2, { currency: "EUR" }) }, "1 in · 2 out / 1M tokens"],
    [{ contextLimit: null, cost: null }, null],
  ])("%j", (facts, expected) => {
    expect(modelFacts(facts)).toBe(expected);
  });
});

describe("model labels and price groups", () => {
  it("drops a trailing contributor marker and names a missing model", () => {
    expect(modelLabel("muse-spark-1.2-Contributor")).toBe("muse-spark-1.2");
    expect(modelLabel(null)).toBe("Default model");
  });

  it("sorts by label with numbers in order, free models first, empty groups left out", () => {
    const groups = groupModelsByPrice([
      model("b", { displayLabel: "Model 10", cost: cost(1, 1) }),
      model("a", { displayLabel: "model 9", cost: cost(1, 1) }),
      model("z", { displayLabel: "Zeta", cost: cost(0, 0, { cached: 0 }) }),
      model("i", { displayLabel: "Img", cost: cost(0, 0, { cached: 0, image: 0.01 }) }),
    ]);
    expect(groups.map((g) => [g.label, g.models.map((m) => m.modelId)])).toEqual([
      ["Free models", ["z"]],
      ["Paid models", ["i", "a", "b"]],
    ]);
    expect(groupModelsByPrice([model("x", { cost: cost(1, 1) })]).map((g) => g.label)).toEqual(["Paid models"]);
  });
});
