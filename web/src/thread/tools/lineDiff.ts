// Line diff by longest common subsequence, bounded so that huge inputs cannot exhaust memory.

export type DiffRowKind = "same" | "add" | "del" | "tooLarge";

/**
 * One row of a line diff. A `tooLarge` row stands for a stretch whose table would exceed the cell
 * budget: its text says so, and `added`/`removed` are the counts that a line tally gives cheaply.
 */
export interface DiffRow {
  kind: DiffRowKind;
  text: string;
  added?: number;
  removed?: number;
}

/** The most table cells (old × new lines) one diff may fill: 16 MiB of 32-bit counters. */
export const diffCellBudget = 4 * 1024 * 1024;

export function lineDiff(oldLines: readonly string[], newLines: readonly string[], budget = diffCellBudget): DiffRow[] {
  if (oldLines.length === 0) return newLines.map((text) => ({ kind: "add", text }));
  if (newLines.length === 0) return oldLines.map((text) => ({ kind: "del", text }));
  if (cells(oldLines.length, newLines.length) <= budget) return tableDiff(oldLines, newLines);

  // Too large for one table: the common head and tail are unchanged in every longest common
  // subsequence, so only the middle needs the table.
  let head = 0;
  const shorter = Math.min(oldLines.length, newLines.length);
  while (head < shorter && oldLines[head] === newLines[head]) head += 1;
  let tail = 0;
  while (
    tail < shorter - head &&
    oldLines[oldLines.length - 1 - tail] === newLines[newLines.length - 1 - tail]
  ) {
    tail += 1;
  }
  const oldMiddle = oldLines.slice(head, oldLines.length - tail);
  const newMiddle = newLines.slice(head, newLines.length - tail);
  const rows: DiffRow[] = oldLines.slice(0, head).map((text) => ({ kind: "same", text }));
  if (oldMiddle.length === 0 || newMiddle.length === 0 || cells(oldMiddle.length, newMiddle.length) <= budget) {
    rows.push(...lineDiff(oldMiddle, newMiddle, budget));
  } else {
    rows.push(tooLargeRow(oldMiddle, newMiddle));
  }
  for (const text of oldLines.slice(oldLines.length - tail)) rows.push({ kind: "same", text });
  return rows;
}

function cells(oldCount: number, newCount: number): number {
  return (oldCount + 1) * (newCount + 1);
}

function tableDiff(a: readonly string[], b: readonly string[]): DiffRow[] {
  const n = a.length;
  const m = b.length;
  const width = m + 1;
  const table = new Uint32Array((n + 1) * width);
  for (let i = 1; i <= n; i += 1) {
    const row = i * width;
    const up = row - width;
    const line = a[i - 1];
    for (let j = 1; j <= m; j += 1) {
      if (line === b[j - 1]) table[row + j] = table[up + j - 1] + 1;
      else {
        const above = table[up + j];
        const left = table[row + j - 1];
        table[row + j] = above > left ? above : left;
      }
    }
  }
  const rows: DiffRow[] = [];
  let i = n;
  let j = m;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && a[i - 1] === b[j - 1]) {
      rows.push({ kind: "same", text: a[i - 1] });
      i -= 1;
      j -= 1;
    } else if (j > 0 && (i === 0 || table[i * width + j - 1] >= table[(i - 1) * width + j])) {
      rows.push({ kind: "add", text: b[j - 1] });
      j -= 1;
    } else {
      rows.push({ kind: "del", text: a[i - 1] });
      i -= 1;
    }
  }
  return rows.reverse();
}

/** The lines of each side that the other side lacks, by a tally of lines: a cheap lower bound. */
function tooLargeRow(oldLines: readonly string[], newLines: readonly string[]): DiffRow {
  const tally = new Map<string, number>();
  for (const line of oldLines) tally.set(line, (tally.get(line) ?? 0) + 1);
  let added = 0;
  for (const line of newLines) {
    const left = tally.get(line) ?? 0;
    if (left > 0) tally.set(line, left - 1);
    else added += 1;
  }
  const removed = oldLines.length - (newLines.length - added);
  const text = `Diff too large to show: ${oldLines.length.toLocaleString("en-US")} lines before, ${newLines.length.toLocaleString("en-US")} after`;
  return { kind: "tooLarge", text, added, removed };
}
