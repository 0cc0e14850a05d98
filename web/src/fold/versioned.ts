// Records that a fold can change in time proportional to what changed, not to their size.
//
// A versioned record is a plain object seen through a proxy; every version of it shares one
// backing object, which always holds the newest version's contents. Reading the newest version
// goes straight to the backing object. When a newer version is made, the one it replaces keeps
// the old value of every key the newer one writes (in an overlay), so an older version still reads
// exactly as it did: reads walk the overlays towards the newest version, and the first one that
// recorded the key holds its value. Listing an older version's keys (spread, Object.keys) takes a
// snapshot of it once.
//
// A record or list finds its version without a side table (a weak map entry per version costs
// more than the rest of a small batch): the backing object holds its newest version under a
// hidden key, which that version's proxy reads straight through, and an older version's proxy
// answers with itself.

const ABSENT: unique symbol = Symbol("absent");
type Stored<V> = V | typeof ABSENT;

/**
 * The old values of the keys a newer version wrote, each recorded once. A batch mostly writes a
 * key or two, so the first two are kept inline, without a map; a map takes the rest.
 */
class Overlay<V> {
  private k0: string | null = null;
  private v0: Stored<V> | undefined = undefined;
  private k1: string | null = null;
  private v1: Stored<V> | undefined = undefined;
  private rest: Map<string, Stored<V>> | null = null;

  has(key: string): boolean {
    return key === this.k0 || key === this.k1 || (this.rest !== null && this.rest.has(key));
  }

  /** The value recorded for a key that `has` finds. */
  get(key: string): Stored<V> {
    if (key === this.k0) return this.v0 as Stored<V>;
    if (key === this.k1) return this.v1 as Stored<V>;
    return this.rest!.get(key) as Stored<V>;
  }

  /** Records a key that `has` does not find yet. */
  add(key: string, value: Stored<V>): void {
    if (this.k0 === null) {
      this.k0 = key;
      this.v0 = value;
    } else if (this.k1 === null) {
      this.k1 = key;
      this.v1 = value;
    } else {
      (this.rest ??= new Map()).set(key, value);
    }
  }

  /** Every recorded key with its value, in the order recorded. */
  forEach(fn: (value: Stored<V>, key: string) => void): void {
    if (this.k0 !== null) fn(this.v0 as Stored<V>, this.k0);
    if (this.k1 !== null) fn(this.v1 as Stored<V>, this.k1);
    this.rest?.forEach(fn);
  }
}

/**
 * One version of a record. It is also the handler of the version's proxy: the traps take their
 * version from `this`, so making a version allocates no functions and no separate handler.
 */
interface Version<V> extends ProxyHandler<Record<string, V>> {
  backing: Record<string, V>;
  /** Set once a newer version exists: old values of the keys the newer versions wrote. */
  overlay: Overlay<V> | null;
  next: Version<V> | null;
  /**
   * While this version is the newest: where its writes leave what they replace (the overlay of the
   * version before it), so that it also tells which keys this version wrote.
   */
  previous: Overlaid<V> | null;
  /** A detached copy of this (older) version, once one was needed. */
  snapshot: Record<string, V> | null;
  proxy: Record<string, V>;
  /** What the caller keeps with this version (see `noteVersion`). */
  note: unknown;
}

interface Overlaid<V> {
  overlay: Overlay<V> | null;
}

/** The hidden key under which a backing object or list holds its newest version. */
const VERSION: unique symbol = Symbol("version");

interface Versioned {
  [VERSION]?: { proxy: object; next?: unknown; overlay?: unknown; length?: number };
}

/** Makes `v` the version that `backing` reads as newest. */
function markNewest(backing: object, v: object): void {
  if (Object.prototype.hasOwnProperty.call(backing, VERSION)) (backing as Record<symbol, unknown>)[VERSION] = v;
  else Object.defineProperty(backing, VERSION, { value: v, writable: true, enumerable: false, configurable: true });
}

/** The version `record` is (newest or older), else undefined for anything else. */
function versionOf<T>(record: object): T | undefined {
  const v = (record as Versioned)[VERSION];
  return v !== undefined && v.proxy === record ? (v as T) : undefined;
}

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
    chain[i].overlay!.forEach((value, key) => {
      if (value === ABSENT) delete copy[key];
      else copy[key] = value;
    });
  }
  v.snapshot = copy;
  return copy;
}

function hasOwn(record: object, key: PropertyKey): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}

// Traps of a version that is no longer the newest: it reads through its overlays.

function retiredGet(this: Version<unknown>, _t: object, key: PropertyKey) {
  if (key === VERSION) return this;
  if (typeof key !== "string") return Reflect.get(materialize(this), key);
  const value = read(this, key);
  return value === ABSENT ? (Object.prototype as Record<string, unknown>)[key] : value;
}

function retiredHas(this: Version<unknown>, _t: object, key: PropertyKey) {
  return typeof key === "string" ? read(this, key) !== ABSENT || key in Object.prototype : key in materialize(this);
}

function retiredOwnKeys(this: Version<unknown>) {
  return Reflect.ownKeys(materialize(this));
}

function retiredDescriptor(this: Version<unknown>, _t: object, key: PropertyKey) {
  return Reflect.getOwnPropertyDescriptor(materialize(this), key);
}

// An older version written to becomes an independent copy, leaving the newer ones alone.
function retiredSet(this: Version<unknown>, _t: object, key: PropertyKey, value: unknown) {
  return Reflect.set(materialize(this), key, value);
}

function retiredDelete(this: Version<unknown>, _t: object, key: PropertyKey) {
  return Reflect.deleteProperty(materialize(this), key);
}

function retiredDefine(this: Version<unknown>, _t: object, key: PropertyKey, d: PropertyDescriptor) {
  return Reflect.defineProperty(materialize(this), key, d);
}

/** Writes to the newest version remember, in the version before it, what they replace. */
function remember<V>(w: RecordWriter<V>, key: string): void {
  const overlay = w.previous?.overlay;
  if (overlay && !overlay.has(key)) {
    const old = w.backing[key];
    overlay.add(key, old !== undefined || hasOwn(w.backing, key) ? old : ABSENT);
  }
}

function newestSet<V>(this: Version<V>, target: Record<string, V>, key: PropertyKey, value: V): boolean {
  if (typeof key === "string") remember(this, key);
  return Reflect.set(target, key, value);
}

function newestDelete<V>(this: Version<V>, target: Record<string, V>, key: PropertyKey): boolean {
  if (typeof key === "string" && hasOwn(target, key)) remember(this, key);
  return Reflect.deleteProperty(target, key);
}

function retire<V>(v: Version<V>): void {
  v.get = retiredGet;
  v.has = retiredHas;
  v.ownKeys = retiredOwnKeys;
  v.getOwnPropertyDescriptor = retiredDescriptor;
  v.set = retiredSet as Version<V>["set"];
  v.deleteProperty = retiredDelete;
  v.defineProperty = retiredDefine;
  // A retired version reads forward (towards newer ones) only; dropping its link back (and its
  // note) lets the versions nobody holds any more go, instead of keeping the whole history.
  v.previous = null;
  v.note = undefined;
}

function makeVersion<V>(backing: Record<string, V>, previous: Overlaid<V> | null, shared = false): Version<V> {
  // Every trap a retired version has is present from the start (unset traps read through to the
  // backing object), so retiring a version changes values only, never the object's shape.
  const v: Version<V> = {
    backing,
    overlay: null,
    next: null,
    previous,
    snapshot: null,
    proxy: backing,
    note: undefined,
    get: undefined,
    has: undefined,
    ownKeys: undefined,
    getOwnPropertyDescriptor: undefined,
    set: newestSet,
    deleteProperty: newestDelete,
    defineProperty: undefined,
  };
  v.proxy = new Proxy(backing, v);
  // A backing shared with the version before already holds the hidden key.
  if (shared) (backing as Record<symbol, unknown>)[VERSION] = v;
  else markNewest(backing, v);
  return v;
}

function newestVersion<V>(record: Record<string, V>): Version<V> | undefined {
  const v = versionOf<Version<V>>(record);
  return v !== undefined && v.next === null && v.overlay === null ? v : undefined;
}

/**
 * Keeps `note` with the newest version of a versioned record, for `versionNote` to give back
 * while that version is the newest; a newer version starts without one.
 */
export function noteVersion<V>(record: Record<string, V>, note: unknown): void {
  const v = newestVersion(record);
  if (v !== undefined) v.note = note;
}

/** The note kept with `record` while it is the newest version, else undefined. */
export function versionNote<V>(record: Record<string, V>): unknown {
  return newestVersion(record)?.note;
}

/** Writes straight into what a record reads as, keeping its older versions as they were. */
export interface RecordWriter<V> {
  /** The record written to. */
  readonly proxy: Record<string, V>;
  /** The record's contents, to read; written only through `writeKey`. */
  readonly backing: Record<string, V>;
  /** What the caller keeps with the version written to (see `noteVersion`). */
  note: unknown;
  readonly previous: Overlaid<V> | null;
}

/** The writer of `record` when it is the newest version of a versioned record, else undefined. */
export function newestWriter<V>(record: Record<string, V>): RecordWriter<V> | undefined {
  return newestVersion(record);
}

/** Whether `key` was written through the writer of a version made by `nextVersionWriter`. */
export function wroteKey<V>(w: RecordWriter<V>, key: string): boolean {
  const overlay = w.previous?.overlay;
  return overlay !== null && overlay !== undefined && overlay.has(key);
}

/** `record[key] = value` through the record's writer, without a proxy trap. */
export function writeKey<V>(w: RecordWriter<V>, key: string, value: V): void {
  remember(w, key);
  w.backing[key] = value;
}

/** The newest version of a record over `record` itself, which the caller no longer writes to. */
export function adoptVersion<V>(record: Record<string, V>): Record<string, V> {
  return versionOf(record) !== undefined ? record : makeVersion(record, null).proxy;
}

/**
 * A new version of the record to write the next changes into, without copying it when it is the
 * newest version of a versioned record. Anything else (a plain object, an older version) is copied
 * once into a new backing object.
 */
export function nextVersion<V>(record: Record<string, V>): Record<string, V> {
  return nextVersionWriter(record).proxy;
}

/**
 * `nextVersion`, as the new version's writer (its record is `proxy`). `newest` is what
 * `newestWriter` gave for the record, when the caller already asked.
 */
export function nextVersionWriter<V>(record: Record<string, V>, newest?: RecordWriter<V> | null): RecordWriter<V> {
  const v = newest === undefined ? newestVersion(record) : ((newest ?? undefined) as Version<V> | undefined);
  // A copy has no older version to keep, but its writes are noted all the same (for `wroteKey`).
  if (v === undefined) return makeVersion({ ...record }, { overlay: new Overlay() });
  v.overlay = new Overlay();
  const next = makeVersion(v.backing, v, true);
  v.next = next;
  retire(v);
  return next;
}

// ---------------------------------------------------------------------------------------------
// Append-only lists

/** One version of a list, which is also the handler of its proxy (as with records). */
interface ListVersion extends ProxyHandler<unknown[]> {
  backing: unknown[];
  /** The length this version had when a newer one took over the backing list; -1 while newest. */
  length: number;
  snapshot: unknown[] | null;
  proxy: unknown[];
}

function listSnapshot(v: ListVersion): unknown[] {
  v.snapshot ??= v.backing.slice(0, v.length);
  return v.snapshot;
}

function isIndex(key: PropertyKey): key is string {
  return typeof key === "string" && key !== "" && String(Number(key) >>> 0) === key;
}

// Traps of a list version that is no longer the newest.

function retiredListGet(this: ListVersion, _t: unknown[], key: PropertyKey, receiver: unknown) {
  if (key === VERSION) return this;
  if (this.snapshot) return Reflect.get(this.snapshot, key);
  if (key === "length") return this.length;
  if (isIndex(key)) return Number(key) < this.length ? this.backing[Number(key)] : undefined;
  // Methods (slice, includes, iteration) run on the proxy, so they see this version's length.
  return Reflect.get(Array.prototype, key, receiver);
}

function retiredListHas(this: ListVersion, _t: unknown[], key: PropertyKey) {
  return key in listSnapshot(this);
}

function retiredListOwnKeys(this: ListVersion) {
  return Reflect.ownKeys(listSnapshot(this));
}

function retiredListDescriptor(this: ListVersion, _t: unknown[], key: PropertyKey) {
  if (key === "length" && !this.snapshot) return { value: this.length, writable: true, enumerable: false, configurable: false };
  return Reflect.getOwnPropertyDescriptor(listSnapshot(this), key);
}

function retiredListSet(this: ListVersion, _t: unknown[], key: PropertyKey, value: unknown) {
  return Reflect.set(listSnapshot(this), key, value);
}

function retiredListDelete(this: ListVersion, _t: unknown[], key: PropertyKey) {
  return Reflect.deleteProperty(listSnapshot(this), key);
}

function makeList<T>(backing: T[]): ListVersion {
  const v: ListVersion = {
    backing,
    length: -1,
    snapshot: null,
    proxy: backing,
    get: undefined,
    has: undefined,
    ownKeys: undefined,
    getOwnPropertyDescriptor: undefined,
    set: undefined,
    deleteProperty: undefined,
  };
  v.proxy = new Proxy(backing, v);
  markNewest(backing, v);
  return v;
}

/** The newest version of an append-only list over `list` itself, which the caller no longer writes to. */
export function adoptList<T>(list: T[]): T[] {
  return versionOf(list) !== undefined ? list : (makeList(list).proxy as T[]);
}

/**
 * A new version of an append-only list to push the next entries onto. The newest version of a
 * versioned list shares its backing list with the new one; the old version keeps reading its own
 * length. Anything else is copied once.
 */
export function appendableVersion<T>(list: T[]): T[] {
  return appendableWriter(list).proxy;
}

/** A list version (`proxy`) with the list behind it, which it reads as it is: push onto `backing`. */
export interface ListWriter<T> {
  readonly proxy: T[];
  readonly backing: T[];
}

/** `appendableVersion`, with the list behind the new version to push onto. */
export function appendableWriter<T>(list: T[]): ListWriter<T> {
  const v = versionOf<ListVersion>(list);
  // Only pushing keeps older versions intact: the fold never changes an entry it listed.
  if (v === undefined || v.length !== -1) return makeList(list.slice()) as ListWriter<unknown> as ListWriter<T>;
  v.length = v.backing.length;
  v.get = retiredListGet;
  v.has = retiredListHas;
  v.ownKeys = retiredListOwnKeys;
  v.getOwnPropertyDescriptor = retiredListDescriptor;
  v.set = retiredListSet;
  v.deleteProperty = retiredListDelete;
  return makeList(v.backing) as ListWriter<unknown> as ListWriter<T>;
}
