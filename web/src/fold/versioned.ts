// Records that a fold can change in time proportional to what changed, not to their size.
//
// A versioned record is a plain object seen through a proxy; every version of it shares one
// backing object, which always holds the newest version's contents. Reading the newest version
// goes straight to the backing object. When a newer version is made, the one it replaces keeps
// the old value of every key the newer one writes (in an overlay), so an older version still reads
// exactly as it did: reads walk the overlays towards the newest version, and the first one that
// recorded the key holds its value. Listing an older version's keys (spread, Object.keys) takes a
// snapshot of it once.

const ABSENT: unique symbol = Symbol("absent");
type Stored<V> = V | typeof ABSENT;

interface Version<V> {
  backing: Record<string, V>;
  /** Set once a newer version exists: old values of the keys the newer versions wrote. */
  overlay: Map<string, Stored<V>> | null;
  next: Version<V> | null;
  /** A detached copy of this (older) version, once one was needed. */
  snapshot: Record<string, V> | null;
  handler: ProxyHandler<Record<string, V>>;
}

const versions = new WeakMap<object, Version<unknown>>();

function read<V>(v: Version<V>, key: string): Stored<V> {
  if (v.snapshot) return Object.prototype.hasOwnProperty.call(v.snapshot, key) ? v.snapshot[key] : ABSENT;
  for (let at: Version<V> | null = v; at !== null; at = at.next) {
    if (at.overlay === null) break;
    if (at.overlay.has(key)) return at.overlay.get(key) as Stored<V>;
  }
  return Object.prototype.hasOwnProperty.call(v.backing, key) ? v.backing[key] : ABSENT;
}

/** A plain copy of an older version. */
function materialize<V>(v: Version<V>): Record<string, V> {
  if (v.snapshot) return v.snapshot;
  const chain: Version<V>[] = [];
  for (let at: Version<V> | null = v; at !== null && at.overlay !== null; at = at.next) chain.push(at);
  const copy: Record<string, V> = { ...v.backing };
  // The overlay nearest this version wins, so apply from the newest back to this one.
  for (let i = chain.length - 1; i >= 0; i--) {
    for (const [key, value] of chain[i].overlay!) {
      if (value === ABSENT) delete copy[key];
      else copy[key] = value;
    }
  }
  v.snapshot = copy;
  return copy;
}

/** Traps of a version that is no longer the newest: it reads through its overlays. */
function retire<V>(v: Version<V>): void {
  const h = v.handler;
  h.get = (_t, key) => {
    if (typeof key !== "string") return Reflect.get(materialize(v), key);
    const value = read(v, key);
    return value === ABSENT ? (Object.prototype as Record<string, unknown>)[key] : value;
  };
  h.has = (_t, key) => (typeof key === "string" ? read(v, key) !== ABSENT || key in Object.prototype : key in materialize(v));
  h.ownKeys = () => Reflect.ownKeys(materialize(v));
  h.getOwnPropertyDescriptor = (_t, key) => Reflect.getOwnPropertyDescriptor(materialize(v), key);
  // An older version written to becomes an independent copy, leaving the newer ones alone.
  h.set = (_t, key, value) => Reflect.set(materialize(v), key, value);
  h.deleteProperty = (_t, key) => Reflect.deleteProperty(materialize(v), key);
  h.defineProperty = (_t, key, d) => Reflect.defineProperty(materialize(v), key, d);
}

function makeVersion<V>(backing: Record<string, V>, previous: Version<V> | null): Record<string, V> {
  const v: Version<V> = { backing, overlay: null, next: null, snapshot: null, handler: {} };
  // Writes to the newest version remember, in the version before it, what they replace.
  v.handler.set = (target, key, value) => {
    if (typeof key === "string" && previous && previous.overlay && !previous.overlay.has(key)) {
      previous.overlay.set(key, Object.prototype.hasOwnProperty.call(target, key) ? target[key] : ABSENT);
    }
    return Reflect.set(target, key, value);
  };
  v.handler.deleteProperty = (target, key) => {
    if (typeof key === "string" && previous && previous.overlay && !previous.overlay.has(key) && Object.prototype.hasOwnProperty.call(target, key)) {
      previous.overlay.set(key, target[key]);
    }
    return Reflect.deleteProperty(target, key);
  };
  const proxy = new Proxy(backing, v.handler);
  versions.set(proxy, v as Version<unknown>);
  return proxy;
}

/**
 * A new version of the record to write the next changes into, without copying it when it is the
 * newest version of a versioned record. Anything else (a plain object, an older version) is copied
 * once into a new backing object.
 */
export function nextVersion<V>(record: Record<string, V>): Record<string, V> {
  const v = versions.get(record) as Version<V> | undefined;
  if (v === undefined || v.next !== null || v.overlay !== null) {
    return makeVersion({ ...record }, null);
  }
  v.overlay = new Map();
  const proxy = makeVersion(v.backing, v);
  v.next = versions.get(proxy) as Version<V>;
  retire(v);
  return proxy;
}
