import type { Price } from "./report.ts";

// List prices per million tokens. The built-in table covers the Muse models (whose catalogue
// carries no prices); other sources (a provider's model list) can be added with addPriceSource.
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

type Source = (modelId: string) => Price | null;
const sources: Source[] = [];

export function addPriceSource(fn: Source): void {
  sources.push(fn);
}

export function priceOf(modelId: string): Price | null {
  for (const s of sources) {
    const p = s(modelId);
    if (p) return p;
  }
  return builtinPrice(modelId);
}
