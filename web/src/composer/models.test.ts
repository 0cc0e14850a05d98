import { describe, expect, it } from "vitest";
import type { ModelCost } from "../catalog/catalog";
import { modelFacts, modelLabel } from "./models";

const cost = (input: number, output: number, extra: Partial<ModelCost> = {}): ModelCost => ({
  input,
  output,
  cached: input,
  currency: "USD",
  ...extra,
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

describe("model labels", () => {
  it("drops a trailing contributor marker and names a missing model", () => {
    expect(modelLabel("muse-spark-1.2-Contributor")).toBe("muse-spark-1.2");
    expect(modelLabel(null)).toBe("Default model");
  });
});
