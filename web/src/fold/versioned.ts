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
  if (v.snapshot) return hasOwn(v.snapshot, key) ? v.snapshot[key] : ABSENT;
  for (let at: Version<V> | null = v; at !== null; at = at.next) {
    if (at.overlay === null) break;
    if (at.overlay.has(key)) return at.overlay.get(key) as Stored<V>;
  }
  return hasOwn(v.backing, key) ? v.backing[key] : ABSENT;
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

// The traps take their version from the handler (`this`), so making a version allocates no
// functions.
type Handler<V> = ProxyHandler<Record<string, V>> & { version: Version<V>; previous: Version<V> | null };

function hasOwn(record: object, key: PropertyKey): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}

/** Traps of a version that is no longer the newest: it reads through its overlays. */
const retiredTraps: ProxyHandler<Record<string, unknown>> = {
  get(this: Handler<unknown>, _t, key) {
    const v = this.version;
    if (typeof key !== "string") return Reflect.get(materialize(v), key);
    const value = read(v, key);
    return value === ABSENT ? (Object.prototype as Record<string, unknown>)[key] : value;
  },
  has(this: Handler<unknown>, _t, key) {
    const v = this.version;
    return typeof key === "string" ? read(v, key) !== ABSENT || key in Object.prototype : key in materialize(v);
  },
  ownKeys(this: Handler<unknown>) {
    return Reflect.ownKeys(materialize(this.version));
  },
  getOwnPropertyDescriptor(this: Handler<unknown>, _t, key) {
    return Reflect.getOwnPropertyDescriptor(materialize(this.version), key);
  },
  // An older version written to becomes an independent copy, leaving the newer ones alone.
  set(this: Handler<unknown>, _t, key, value) {
    return Reflect.set(materialize(this.version), key, value);
  },
  deleteProperty(this: Handler<unknown>, _t, key) {
    return Reflect.deleteProperty(materialize(this.version), key);
  },
  defineProperty(this: Handler<unknown>, _t, key, d) {
    return Reflect.defineProperty(materialize(this.version), key, d);
  },
};

/** Writes to the newest version remember, in the version before it, what they replace. */
function remember<V>(h: Handler<V>, target: Record<string, V>, key: PropertyKey): void {
  const overlay = h.previous?.overlay;
  if (overlay && typeof key === "string" && !overlay.has(key)) {
    overlay.set(key, hasOwn(target, key) ? target[key] : ABSENT);
  }
}

function newestSet<V>(this: Handler<V>, target: Record<string, V>, key: PropertyKey, value: V): boolean {
  remember(this, target, key);
  return Reflect.set(target, key, value);
}

function newestDelete<V>(this: Handler<V>, target: Record<string, V>, key: PropertyKey): boolean {
  if (hasOwn(target, key)) remember(this, target, key);
  return Reflect.deleteProperty(target, key);
}

function retire<V>(v: Version<V>): void {
  Object.assign(v.handler, retiredTraps);
  // A retired version reads forward (towards newer ones) only; dropping its link back lets the
  // versions nobody holds any more go, instead of keeping the whole history.
  (v.handler as Handler<V>).previous = null;
}

function makeVersion<V>(backing: Record<string, V>, previous: Version<V> | null): Record<string, V> {
  // Every trap a retired version has is present from the start (unset traps read through to the
  // backing object), so retiring a version changes values only, never the handler's shape.
  const handler = {
    previous,
    version: null,
    get: undefined,
    has: undefined,
    ownKeys: undefined,
    getOwnPropertyDescriptor: undefined,
    set: newestSet,
    deleteProperty: newestDelete,
    defineProperty: undefined,
  } as unknown as Handler<V>;
  const v: Version<V> = { backing, overlay: null, next: null, snapshot: null, handler };
  handler.version = v;
  const proxy = new Proxy(backing, handler);
  versions.set(proxy, v as Version<unknown>);
  return proxy;
}

/**
 * What the record reads as, without its proxy: the backing object of the newest version of a
 * versioned record (which holds that version's contents), else the record itself. Only for
 * reading; writes go through the record.
 */
export function newestContents<V>(record: Record<string, V>): Record<string, V> {
  const v = versions.get(record) as Version<V> | undefined;
  return v !== undefined && v.next === null && v.overlay === null ? v.backing : record;
}

/** The newest version of a record over `record` itself, which the caller no longer writes to. */
export function adoptVersion<V>(record: Record<string, V>): Record<string, V> {
  return versions.has(record) ? record : makeVersion(record, null);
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

// ---------------------------------------------------------------------------------------------
// Append-only lists

interface ListVersion {
  backing: unknown[];
  handler: ProxyHandler<unknown[]>;
  /** The length this version had when a newer one took over the backing list; -1 while newest. */
  length: number;
  snapshot: unknown[] | null;
}

const lists = new WeakMap<object, ListVersion>();

function listSnapshot(v: ListVersion): unknown[] {
  v.snapshot ??= v.backing.slice(0, v.length);
  return v.snapshot;
}

function isIndex(key: PropertyKey): key is string {
  return typeof key === "string" && key !== "" && String(Number(key) >>> 0) === key;
}

type ListHandler = ProxyHandler<unknown[]> & { version: ListVersion };

const retiredListTraps: ProxyHandler<unknown[]> = {
  get(this: ListHandler, _t, key, receiver) {
    const v = this.version;
    if (v.snapshot) return Reflect.get(v.snapshot, key);
    if (key === "length") return v.length;
    if (isIndex(key)) return Number(key) < v.length ? v.backing[Number(key)] : undefined;
    // Methods (slice, includes, iteration) run on the proxy, so they see this version's length.
    return Reflect.get(Array.prototype, key, receiver);
  },
  has(this: ListHandler, _t, key) {
    return key in listSnapshot(this.version);
  },
  ownKeys(this: ListHandler) {
    return Reflect.ownKeys(listSnapshot(this.version));
  },
  getOwnPropertyDescriptor(this: ListHandler, _t, key) {
    const v = this.version;
    if (key === "length" && !v.snapshot) return { value: v.length, writable: true, enumerable: false, configurable: false };
    return Reflect.getOwnPropertyDescriptor(listSnapshot(v), key);
  },
  set(this: ListHandler, _t, key, value) {
    return Reflect.set(listSnapshot(this.version), key, value);
  },
  deleteProperty(this: ListHandler, _t, key) {
    return Reflect.deleteProperty(listSnapshot(this.version), key);
  },
};

function makeList<T>(backing: T[]): T[] {
  const handler = {
    version: null,
    get: undefined,
    has: undefined,
    ownKeys: undefined,
    getOwnPropertyDescriptor: undefined,
    set: undefined,
    deleteProperty: undefined,
  } as unknown as ListHandler;
  const v: ListVersion = { backing, handler, length: -1, snapshot: null };
  handler.version = v;
  const proxy = new Proxy(backing, handler);
  lists.set(proxy, v);
  return proxy as T[];
}

/**
 * The list behind the newest version of a versioned list (which that version reads as it is),
 * else the list itself: pushing onto it appends to the newest version.
 */
export function listContents<T>(list: T[]): T[] {
  const v = lists.get(list);
  return v !== undefined && v.length === -1 ? (v.backing as T[]) : list;
}

/** The newest version of an append-only list over `list` itself, which the caller no longer writes to. */
export function adoptList<T>(list: T[]): T[] {
  return lists.has(list) ? list : makeList(list);
}

/**
 * A new version of an append-only list to push the next entries onto. The newest version of a
 * versioned list shares its backing list with the new one; the old version keeps reading its own
 * length. Anything else is copied once.
 */
export function appendableVersion<T>(list: T[]): T[] {
  const v = lists.get(list);
  // Only pushing keeps older versions intact: the fold never changes an entry it listed.
  if (v === undefined || v.length !== -1) return makeList(list.slice());
  v.length = v.backing.length;
  Object.assign(v.handler, retiredListTraps);
  return makeList(v.backing as T[]);
}
