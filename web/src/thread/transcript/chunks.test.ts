import { describe, expect, it } from "vitest";
import { rechunk, type ListChange } from "./chunks";

type Item = { i: number };
const items = (n: number): Item[] => Array.from({ length: n }, (_, i) => ({ i }));

describe("rechunk", () => {
  const list = items(7);
  const previous = rechunk(null, list, 3);
  const replaced = list.slice();
  replaced[4] = { i: 4 };
  const grown = [...list, { i: 7 }, { i: 8 }, { i: 9 }];
  const change = (indices: number[]): ListChange<Item> => ({ from: list, indices });

  it.each([
    ["the same list", list, change([]), [true, true, true]],
    ["one entry replaced", replaced, change([4]), [true, false, true]],
    ["entries added at the end", grown, change([7, 8, 9]), [true, true, false, false]],
    ["entries removed at the end", list.slice(0, 5), null, [true, false]],
    ["an entry removed in the middle", [...list.slice(0, 1), ...list.slice(2)], null, [false, false]],
  ])("takes over the unchanged chunks after %s, with and without the change", (_, next, known, kept) => {
    for (const given of known === null ? [null] : [null, known]) {
      const { chunks } = rechunk(previous, next, 3, Object.is, given);
      expect(chunks.flat()).toEqual(next);
      expect(chunks.map((chunk, i) => chunk === previous.chunks[i])).toEqual(kept);
    }
  });

  it("takes over a chunk whose entries are equal, not the same objects, and ignores a change from another list", () => {
    const copies = list.map((item) => ({ ...item }));
    const byValue = (a: Item, b: Item) => a.i === b.i;
    expect(rechunk(previous, copies, 3, byValue).chunks.map((chunk, i) => chunk === previous.chunks[i])).toEqual([true, true, true]);
    const stale = rechunk(previous, replaced, 3, Object.is, { from: items(7), indices: [] }).chunks;
    expect(stale.map((chunk, i) => chunk === previous.chunks[i])).toEqual([true, false, true]);
  });

  it("cuts a fresh list into chunks of the size", () => {
    expect(previous.chunks.map((chunk) => chunk.length)).toEqual([3, 3, 1]);
    expect(rechunk(null, [], 3).chunks).toEqual([]);
  });
});
