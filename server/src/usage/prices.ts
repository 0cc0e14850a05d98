import type { Price } from "./report.ts";

// List prices per million tokens. The built-in table covers the Muse models (whose catalogue
// carries no prices); a provider's model list, when it prices a model, comes first.
const TABLE: [string, Price][] = [
  ["muse-spark-1.1", { input: 1.25, output: 4.25, cached: 0.15, currency: "USD" }],
  ["muse-spark-1.2", { input: 1.25, output: 4.25, cached: 0.15, currency: "USD" }],
  ["muse-spark-1.3", { input: 1.25, output: 4.25, cached: 0.15, currency: "USD" }],
  ["muse-spark-1.2-contributor", { input: 0.1, output: 0.2, cached: 0.002, currency: "USD" }],
  ["muse-spark-1.3-contributor", { input: 0.1, output: 0.2, cached: 0.002, currency: "USD" }],
];

export function builtinPrice(id: string): Price | null {
  if (id === "") return null;
  const exact = TABLE.find(([k]) => k === id);
  if (exact) return exact[1];
  const contributor = /contributor/i.test(id);
  for (const [k, p] of TABLE) {
    if (/contributor/i.test(k) !== contributor) continue;
    if (id.startsWith(k.replace("-contributor", "").slice(0, 11))) return p;
  }
  return null;
}

export interface CatalogCost {
  input: number;
  output: number;
  cached?: number;
  currency?: string | null;
}

// A price from a model list entry's cost: cached input defaults to the input price, a missing
// currency is dollars.
export function priceFromCost(cost: CatalogCost | undefined): Price | null {
  if (!cost || !Number.isFinite(cost.input) || !Number.isFinite(cost.output)) return null;
  return {
    input: cost.input,
    output: cost.output,
    cached: typeof cost.cached === "number" && Number.isFinite(cost.cached) ? cost.cached : cost.input,
    currency: typeof cost.currency === "string" && cost.currency !== "" ? cost.currency : "USD",
  };
}
