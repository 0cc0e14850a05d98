// The transcript's entries cut into fixed chunks, each drawn as one memoised view.

/** What changed in a list since an earlier one: that list and the indices replaced or added. */
export interface ListChange<T> {
  readonly from: readonly T[];
  readonly indices: readonly number[];
}

/** A list cut into chunks, with the list the chunks were cut from. */
export interface Chunked<T> {
  readonly list: readonly T[];
  readonly chunks: readonly (readonly T[])[];
}

/**
 * The list cut into chunks of `size`. A chunk of `previous` whose entries are all the `same` as
 * the list's is taken over as it is, so its view sees the same array and skips at a glance. When
 * `change` says what changed since the list `previous` was cut from, only the chunks it touches
 * are looked at.
 */
export function rechunk<T>(
  previous: Chunked<T> | null,
  list: readonly T[],
  size: number,
  same: (a: T, b: T) => boolean = Object.is,
  change: ListChange<T> | null = null,
): Chunked<T> {
  const count = Math.ceil(list.length / size);
  const cut = (index: number) => list.slice(index * size, Math.min((index + 1) * size, list.length));
  const old = previous?.chunks ?? [];
  if (previous !== null && change !== null && change.from === previous.list && list.length >= previous.list.length) {
    const chunks = old.slice(0, count);
    for (const at of change.indices) {
      const index = Math.floor(at / size);
      if (chunks[index] === old[index]) chunks[index] = cut(index);
    }
    // The last chunk of the earlier list may have grown, and new ones follow it.
    for (let index = Math.max(0, old.length - 1); index < count; index++) {
      if (chunks[index] === undefined || chunks[index].length !== Math.min(size, list.length - index * size)) chunks[index] = cut(index);
    }
    return { list, chunks };
  }
  const chunks: (readonly T[])[] = [];
  for (let index = 0; index < count; index++) {
    const start = index * size;
    const chunk = old[index];
    const length = Math.min(size, list.length - start);
    chunks.push(chunk !== undefined && chunk.length === length && sameRange(chunk, list, start, same) ? chunk : cut(index));
  }
  return { list, chunks };
}

function sameRange<T>(chunk: readonly T[], list: readonly T[], start: number, same: (a: T, b: T) => boolean): boolean {
  for (let i = 0; i < chunk.length; i++) if (!same(chunk[i], list[start + i])) return false;
  return true;
}
