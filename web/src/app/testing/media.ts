// A controllable window.matchMedia for jsdom, which has none.

type Listener = (event: MediaQueryListEvent) => void;

export interface MediaControl {
  set(query: string, matches: boolean): void;
  listenerCount(query: string): number;
  restore(): void;
}

export function installMatchMedia(initial: Record<string, boolean> = {}): MediaControl {
  const matches = new Map(Object.entries(initial));
  const listeners = new Map<string, Set<Listener>>();
  const original = window.matchMedia;
  const listenersOf = (query: string) => {
    let set = listeners.get(query);
    if (!set) listeners.set(query, (set = new Set()));
    return set;
  };
  window.matchMedia = (query: string) =>
    ({
      media: query,
      get matches() {
        return matches.get(query) ?? false;
      },
      onchange: null,
      addEventListener: (_type: string, listener: Listener) => listenersOf(query).add(listener),
      removeEventListener: (_type: string, listener: Listener) => listenersOf(query).delete(listener),
      addListener: (listener: Listener) => listenersOf(query).add(listener),
      removeListener: (listener: Listener) => listenersOf(query).delete(listener),
      dispatchEvent: () => true,
    }) as unknown as MediaQueryList;
  return {
    set(query, value) {
      matches.set(query, value);
      for (const listener of [...listenersOf(query)]) listener({ matches: value, media: query } as MediaQueryListEvent);
    },
    listenerCount: (query) => listenersOf(query).size,
    restore() {
      window.matchMedia = original;
    },
  };
}
