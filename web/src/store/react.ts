// View bindings of the store: the selector hook, its shallow equality, and a ticking clock.

import {
  createContext,
  createElement,
  useCallback,
  useContext,
  useEffect,
  useRef,
  useState,
  useSyncExternalStore,
  type ReactNode,
} from "react";
import type { AppState } from "./state";
import type { Store } from "./store";

/** What the views need of the controller here: its store. */
export interface ControllerLike {
  readonly store: Store<AppState>;
}

const ControllerContext = createContext<ControllerLike | null>(null);

export function ControllerProvider(props: { controller: ControllerLike; children?: ReactNode }) {
  return createElement(ControllerContext.Provider, { value: props.controller }, props.children);
}

/** The controller handed down by ControllerProvider. */
export function useController<C extends ControllerLike = ControllerLike>(): C {
  const controller = useContext(ControllerContext);
  if (controller === null) throw new Error("Varquel: useController outside of <ControllerProvider>.");
  return controller as C;
}

/** The selector applied to the application state (see useStoreOf). */
export function useStore<T>(selector: (state: AppState) => T, equal: (a: T, b: T) => boolean = Object.is): T {
  return useStoreOf(useController().store, selector, equal);
}

/** True when identical, or both plain objects (or both arrays) with identical values per key. */
export function shallowEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(rb, k) && Object.is(ra[k], rb[k]));
}

/**
 * The selector applied to the store's state. The selector runs again only when the state or the
 * selector changed, and a result equal to the last one (by `equal`) keeps the last object, so the
 * component re-renders only when what it selected changed.
 */
export function useStoreOf<S, T>(
  store: Store<S>,
  selector: (state: S) => T,
  equal: (a: T, b: T) => boolean = Object.is,
): T {
  const memo = useRef<{ state: S; selector: (state: S) => T; value: T } | null>(null);
  const getSnapshot = useCallback((): T => {
    const state = store.get();
    const last = memo.current;
    if (last !== null && last.state === state && last.selector === selector) return last.value;
    const next = selector(state);
    const value = last !== null && equal(last.value, next) ? last.value : next;
    memo.current = { state, selector, value };
    return value;
  }, [store, selector, equal]);
  const subscribe = useCallback((listener: () => void) => store.subscribe(listener), [store]);
  return useSyncExternalStore(subscribe, getSnapshot, getSnapshot);
}

/** The current time in milliseconds, refreshed at once and then every interval while enabled. */
export function useNow(intervalMs: number, enabled = true): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!enabled) return;
    setNow(Date.now());
    const handle = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(handle);
  }, [intervalMs, enabled]);
  return now;
}
