// The file change a tool call made, from its arguments or its output, and how to count and draw it.

import { firstText, isPlainObject, parseToolArgs, pathKeys, toolKind } from "./toolKind";
import { lineDiff, type DiffRow } from "./lineDiff";

export interface DiffHunk {
  rows: DiffRow[];
}

export interface RowDiff {
  path: string | null;
  hunks: DiffHunk[];
}

export interface PatchDiff {
  path: string | null;
  patch: string;
}

export type ToolDiff = RowDiff | PatchDiff;

export interface DiffStats {
  added: number;
  removed: number;
}

export type DisplayRowKind = "meta" | "add" | "del" | "ctx";

export interface DisplayRow {
  kind: DisplayRowKind;
  text: string;
}

export interface EditBlock {
  removed: string[];
  added: string[];
}

export function isPatchDiff(diff: ToolDiff): diff is PatchDiff {
  return "patch" in diff;
}

/** A string split into lines (CR LF read as LF); anything else gives no lines. */
export function splitLines(value: unknown): string[] {
  if (typeof value !== "string") return [];
  return value.replace(/\r\n/g, "\n").split("\n");
}

const editedLine = /^edited(?:\W|$)/;

/** The text blocks an edit tool's output starts with, and the text after them. */
export function parseEditOutput(output: string): { blocks: EditBlock[]; rest: string } | null {
  const lines = output.replace(/\r\n/g, "\n").split("\n");
  const blocks: EditBlock[] = [];
  let at = 0;
  while (at + 5 <= lines.length) {
    if (
      !editedLine.test(lines[at]) ||
      !lines[at + 1].startsWith("changed lines:") ||
      lines[at + 2] !== "--- original" ||
      lines[at + 3] !== "+++ updated" ||
      !lines[at + 4].startsWith("@@")
    ) {
      break;
    }
    at += 5;
    const block: EditBlock = { removed: [], added: [] };
    for (; at < lines.length; at += 1) {
      const line = lines[at];
      if (line.startsWith("+")) block.added.push(line.slice(1));
      else if (line.startsWith("-")) block.removed.push(line.slice(1));
      else if (line === "") {
        block.added.push("");
        block.removed.push("");
      } else if (!line.startsWith("\\ No newline")) break;
    }
    blocks.push(block);
  }
  if (blocks.length === 0) return null;
  return { blocks, rest: lines.slice(at).join("\n") };
}

export function editOutputRest(output: string): string | null {
  return parseEditOutput(output)?.rest ?? null;
}

export function editOutputDiff(output: string, path: string | null): ToolDiff | null {
  const parsed = parseEditOutput(output);
  if (parsed === null) return null;
  const hunks = parsed.blocks.map((block) => ({ rows: lineDiff(block.removed, block.added) }));
  return hunks.some((hunk) => hunk.rows.length > 0) ? { path, hunks } : null;
}

function firstString(args: Record<string, unknown>, keys: readonly string[]): string | null {
  for (const key of keys) if (typeof args[key] === "string") return args[key] as string;
  return null;
}

/** The value of the first of the keys that is present at all. */
function firstPresent(args: Record<string, unknown>, keys: readonly string[]): unknown {
  for (const key of keys) if (key in args) return args[key];
  return undefined;
}

const patchLine = /^(?:\*\*\* |--- |\+\+\+ |@@|diff --git)/m;

export interface ToolCallLike {
  tool?: unknown;
  args?: unknown;
  visibleOutput?: unknown;
  truncated?: unknown;
}

export function toolCallDiff(item: ToolCallLike): ToolDiff | null {
  const args = parseToolArgs(item.args);
  if (args === null) return null;
  const path = firstText(args, pathKeys);

  const oldText = firstString(args, ["old_string", "oldString", "old_str", "find", "search", "old"]);
  const newText = firstString(args, ["new_string", "newString", "new_str", "replace", "new"]);
  if (oldText !== null && newText !== null) {
    return { path, hunks: [{ rows: lineDiff(splitLines(oldText), splitLines(newText)) }] };
  }

  if (Array.isArray(args.edits)) {
    const hunks: DiffHunk[] = [];
    for (const edit of args.edits) {
      if (!isPlainObject(edit)) continue;
      const before = firstPresent(edit, ["old_string", "oldString", "old_str"]);
      const after = firstPresent(edit, ["new_string", "newString", "new_str"]);
      if (typeof before !== "string" && typeof after !== "string") continue;
      hunks.push({ rows: lineDiff(splitLines(before), splitLines(after)) });
    }
    if (hunks.length > 0) return { path, hunks };
  }

  const patch = firstText(args, ["patch", "diff", "input"]);
  if (patch !== null && patchLine.test(patch)) return { path, patch };

  const tool = typeof item.tool === "string" ? item.tool : null;
  const kind = toolKind(tool, args);
  const content = firstText(args, ["content", "contents", "text", "file_text"]);
  if (content !== null && kind === "write") {
    return { path, hunks: [{ rows: splitLines(content).map((text) => ({ kind: "add", text })) }] };
  }

  if (typeof item.visibleOutput === "string" && item.visibleOutput !== "" && !item.truncated && (kind === "edit" || kind === "write")) {
    return editOutputDiff(item.visibleOutput, path);
  }
  return null;
}

export function diffStats(diff: ToolDiff): DiffStats {
  let added = 0;
  let removed = 0;
  if (isPatchDiff(diff)) {
    for (const line of splitLines(diff.patch)) {
      if (line.startsWith("+") && !line.startsWith("+++")) added += 1;
      else if (line.startsWith("-") && !line.startsWith("---")) removed += 1;
    }
  } else {
    for (const hunk of diff.hunks) {
      for (const row of hunk.rows) {
        if (row.kind === "add") added += 1;
        else if (row.kind === "del") removed += 1;
        else if (row.kind === "tooLarge") {
          added += row.added ?? 0;
          removed += row.removed ?? 0;
        }
      }
    }
  }
  return { added, removed };
}

const metaPrefixes = ["+++", "---", "***", "@@", "diff"];

export function diffRows(diff: ToolDiff): DisplayRow[] {
  if (isPatchDiff(diff)) {
    return splitLines(diff.patch).map((line): DisplayRow => {
      if (metaPrefixes.some((prefix) => line.startsWith(prefix))) return { kind: "meta", text: line };
      if (line.startsWith("+")) return { kind: "add", text: line.slice(1) };
      if (line.startsWith("-")) return { kind: "del", text: line.slice(1) };
      return { kind: "ctx", text: line.startsWith(" ") ? line.slice(1) : line };
    });
  }
  const rows: DisplayRow[] = [];
  diff.hunks.forEach((hunk, index) => {
    if (index > 0) rows.push({ kind: "meta", text: "..." });
    for (const row of hunk.rows) {
      if (row.kind === "same") rows.push({ kind: "ctx", text: row.text });
      else if (row.kind === "tooLarge") rows.push({ kind: "meta", text: row.text });
      else rows.push({ kind: row.kind, text: row.text });
    }
  });
  return rows;
}

export function combinedDiffRows(diffs: readonly ToolDiff[]): DisplayRow[] {
  const rows: DisplayRow[] = [];
  diffs.forEach((diff, index) => {
    if (index > 0) rows.push({ kind: "meta", text: "..." });
    for (const row of diffRows(diff)) rows.push(row);
  });
  return rows;
}
