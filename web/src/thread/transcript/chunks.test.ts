import { describe, expect, it } from "vitest";
import { rechunk } from "./chunks";

const items = (n: number) => Array.from({ length: n }, (_, i) => ({ i }));

describe("rechunk", () => {
  const list = items(7);
  const previous = rechunk(null, list, 3);
  const changed = list.slice();
  changed[4] = { i: 4 };

  it.each([
    ["the same list", list, [true, true, true]],
    ["one entry replaced", changed, [true, false, true]],
    ["entries added at the end", [...list, { i: 7 }, { i: 8 }, { i: 9 }], [true, true, false, false]],
    ["entries removed at the end", list.slice(0, 5), [true, false]],
    ["an entry removed in the middle", [...list.slice(0, 1), ...list.slice(2)], [false, false]],
  ])("takes over the unchanged chunks after %s", (_, next, kept) => {
    const chunks = rechunk(previous, next, 3);
    expect(chunks.flat()).toEqual(next);
    expect(chunks.map((chunk, i) => chunk === previous[i])).toEqual(kept);
  });

  it("cuts a fresh list into chunks of the size", () => {
    expect(previous.map((chunk) => chunk.length)).toEqual([3, 3, 1]);
    expect(rechunk(null, [], 3)).toEqual([]);
  });
});
