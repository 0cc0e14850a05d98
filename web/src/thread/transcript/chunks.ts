// The transcript's entries cut into fixed chunks, each drawn as one memoised view.

/**
 * The list cut into chunks of `size`. A chunk of `previous` whose entries are all the same objects
 * is taken over as it is, so its view sees the same array and skips at a glance.
 */
export function rechunk<T>(previous: readonly (readonly T[])[] | null, list: readonly T[], size: number): (readonly T[])[] {
  const chunks: (readonly T[])[] = [];
  for (let start = 0, index = 0; start < list.length; start += size, index++) {
    const end = Math.min(start + size, list.length);
    const old = previous?.[index];
    chunks.push(old !== undefined && old.length === end - start && sameRange(old, list, start) ? old : list.slice(start, end));
  }
  return chunks;
}

function sameRange<T>(chunk: readonly T[], list: readonly T[], start: number): boolean {
  for (let i = 0; i < chunk.length; i++) if (chunk[i] !== list[start + i]) return false;
  return true;
}
