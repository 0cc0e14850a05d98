import { useCallback, useEffect, useState } from "react";
import type { ModelEntry } from "../catalog/catalog";
import type { Outcome } from "../controller/providers";

export interface ModelListState {
  models: ModelEntry[];
  loading: boolean;
  error: string | null;
}

export interface ModelList extends ModelListState {
  /** Loads the list again (after a failure). */
  retry: () => void;
}

const idle: ModelListState = { models: [], loading: false, error: null };

/**
 * A provider's model list, loaded whenever the provider changes (or `enabled` turns on); a reply
 * for an earlier provider, or after the view went away, is dropped.
 */
export function useModelList(
  load: (provider: string) => Promise<Outcome<ModelEntry[]>>,
  provider: string,
  errorText: string,
  enabled = true,
): ModelList {
  const [list, setList] = useState<ModelListState>(idle);
  const [attempt, setAttempt] = useState(0);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  useEffect(() => {
    if (!enabled) {
      setList(idle);
      return;
    }
    let current = true;
    setList({ models: [], loading: true, error: null });
    void load(provider).then((result) => {
      if (!current) return;
      setList(result.ok ? { models: result.value, loading: false, error: null } : { models: [], loading: false, error: errorText });
    });
    return () => {
      current = false;
    };
  }, [load, provider, errorText, enabled, attempt]);
  return { ...list, retry };
}
