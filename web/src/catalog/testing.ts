// A model entry for tests: the id, nothing known about it, and whatever the test sets.

import type { ModelCost, ModelEntry } from "./catalog";

export function modelEntry(modelId: string, patch: Partial<ModelEntry> = {}): ModelEntry {
  return {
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
  };
}

/** A price per million tokens; a null currency is read as US dollars. */
export function price(input: number, output: number, cached: number, currency: string | null = "USD"): ModelCost {
  return { input, output, cached, currency };
}
