import { describe, expect, it } from "vitest";
import { appendableVersion, newestWriter, nextVersion, nextVersionWriter, noteVersion, versionNote, wroteKey, writeKey } from "./versioned";

describe("versioned records", () => {
  it("every older version reads, lists and spreads as it did while newer ones change", () => {
    const v0 = { a: 1, b: 2 };
    const v1 = nextVersion(v0);
    v1.c = 3;
    const v2 = nextVersion(v1);
    v2.a = 10;
    delete v2.b;
    const v3 = nextVersion(v2);
    v3.a = 100;
    v3.b = 20;
    v3.d = 4;
    expect(v0).toEqual({ a: 1, b: 2 });
    expect([v1.a, v1.b, v1.c, "d" in v1, Object.keys(v1).sort()]).toEqual([1, 2, 3, false, ["a", "b", "c"]]);
    expect([v2.a, "b" in v2, v2.c, v2.d]).toEqual([10, false, 3, undefined]);
    expect({ ...v2 }).toEqual({ a: 10, c: 3 });
    expect(v3).toEqual({ a: 100, c: 3, b: 20, d: 4 });
    expect(JSON.parse(JSON.stringify(v1))).toEqual({ a: 1, b: 2, c: 3 });
  });

  it("a version made from an older one is independent of the newer branch", () => {
    const v1 = nextVersion({ a: 1 });
    const v2 = nextVersion(v1);
    v2.a = 2;
    const branch = nextVersion(v1);
    branch.a = 3;
    branch.z = 9;
    v2.b = 5;
    expect([v1.a, "z" in v1, "b" in v1]).toEqual([1, false, false]);
    expect(v2).toEqual({ a: 2, b: 5 });
    expect(branch).toEqual({ a: 3, z: 9 });
  });

  it("writing to an older version leaves the newer ones alone", () => {
    const v1 = nextVersion({ a: 1 });
    const v2 = nextVersion(v1);
    v1.a = 7;
    expect([v1.a, v2.a]).toEqual([7, 1]);
  });

  it("keys that name the object prototype's members still read as on a plain object", () => {
    const v1 = nextVersion<unknown>({});
    nextVersion(v1);
    expect(["toString" in v1, "hasOwnProperty" in v1, Object.keys(v1)]).toEqual([true, true, []]);
  });
});

describe("record writers", () => {
  it("write past the proxy as writes through it do, tell the keys they wrote, and keep a note only on the newest", () => {
    const v1 = nextVersion<number>({ a: 1 });
    noteVersion(v1, "one");
    const w = nextVersionWriter(v1, newestWriter(v1));
    writeKey(w, "a", 2);
    writeKey(w, "b", 3);
    expect([v1.a, "b" in v1, w.proxy.a, w.proxy.b]).toEqual([1, false, 2, 3]);
    expect([wroteKey(w, "a"), wroteKey(w, "b"), wroteKey(w, "c")]).toEqual([true, true, false]);
    expect([versionNote(v1), versionNote(w.proxy)]).toEqual([undefined, undefined]);
    noteVersion(w.proxy, "two");
    noteVersion(v1, "stale");
    expect([versionNote(w.proxy), versionNote(v1), newestWriter(v1)]).toEqual(["two", undefined, undefined]);
    // A copy (of an older version) notes its writes too.
    const copy = nextVersionWriter(v1);
    writeKey(copy, "z", 9);
    expect([wroteKey(copy, "z"), wroteKey(copy, "a"), { ...copy.proxy }, { ...v1 }]).toEqual([true, false, { a: 1, z: 9 }, { a: 1 }]);
  });
});

describe("versioned lists", () => {
  it("older versions keep their length and contents while newer ones push", () => {
    const v1 = appendableVersion(["a"]);
    v1.push("b");
    const v2 = appendableVersion(v1);
    v2.push("c", "d");
    const v3 = appendableVersion(v2);
    v3.push("e");
    expect([v1.length, [...v1], v1.slice(), v1.includes("c"), v1[2], Array.isArray(v1)]).toEqual([2, ["a", "b"], ["a", "b"], false, undefined, true]);
    expect(v2.some((x) => x === "e")).toBe(false);
    expect(v2).toEqual(["a", "b", "c", "d"]);
    expect(JSON.parse(JSON.stringify(v3))).toEqual(["a", "b", "c", "d", "e"]);
    expect(Object.keys(v1)).toEqual(["0", "1"]);
  });

  it("pushing onto an older version copies it", () => {
    const v1 = appendableVersion(["a"]);
    const v2 = appendableVersion(v1);
    v2.push("b");
    const branch = appendableVersion(v1);
    branch.push("z");
    expect([[...v1], [...v2], [...branch]]).toEqual([["a"], ["a", "b"], ["a", "z"]]);
  });
});
