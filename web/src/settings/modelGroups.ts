// Quorvex models grouped by price, for the model selects.

import type { ModelEntry } from "../catalog/catalog";

export interface ModelGroup {
  label: string;
  models: ModelEntry[];
}

function isFree(model: ModelEntry): boolean {
  const c = model.cost;
  return c !== null && c.input === 0 && c.output === 0 && c.cached === 0 && (c.image === undefined || c.image === 0);
}

const collator = new Intl.Collator("en", { sensitivity: "base", numeric: true });

/** Models sorted by label, then "Free models" and "Paid models"; empty groups left out. */
export function groupModelsByPrice(models: readonly ModelEntry[]): ModelGroup[] {
  const label = (m: ModelEntry) => m.displayLabel || m.modelId;
  const sorted = [...models].sort((a, b) => collator.compare(label(a), label(b)));
  return [
    { label: "Free models", models: sorted.filter(isFree) },
    { label: "Paid models", models: sorted.filter((m) => !isFree(m)) },
  ].filter((g) => g.models.length > 0);
}
