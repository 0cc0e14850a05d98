import { describe, expect, it } from "vitest";
import { lineDiff } from "./lineDiff";
import {
  combinedDiffRows,
  diffRows,
  diffStats,
  editOutputRest,
  parseEditOutput,
  splitLines,
  toolCallDiff,
  type ToolDiff,
} from "./toolCallDiff";

const rows = (pattern: string) =>
  pattern
    .split(" ")
    .filter(Boolean)
    .map((token) => ({ kind: ({ "=": "same", "+": "add", "-": "del" } as const)[token[0] as "=" | "+" | "-"], text: token.slice(1) }));

describe("lineDiff", () => {
  it.each([
    [[], ["a", "b"], "+a +b"],
    [["a", "b"], [], "-a -b"],
    [["x"], ["y"], "-x +y"],
    [["a", "b"], ["a", "c", "b"], "=a +c =b"],
    [["a", "b", "c"], ["a", "x", "y", "c"], "=a -b +x +y =c"],
    [["A"], ["a"], "-A +a"],
    [["a\t"], ["a"], "-a\t +a"],
  ])("%j → %j", (a, b, expected) => {
    expect(lineDiff(a, b)).toEqual(rows(expected));
  });

  it("keeps the common head and tail of inputs above the budget and diffs the middle", () => {
    const old = ["h1", "h2", "x", "t1"];
    const next = ["h1", "h2", "y", "t1"];
    expect(lineDiff(old, next, 10)).toEqual(rows("=h1 =h2 -x +y =t1"));
  });

  it("summarises a middle above the budget instead of filling a table", () => {
    const old = Array.from({ length: 3000 }, (_, i) => `old ${i}`);
    const next = [...Array.from({ length: 2999 }, (_, i) => `new ${i}`), "old 7"];
    const result = lineDiff(["head", ...old, "tail"], ["head", ...next, "tail"], 1_000_000);
    expect(result).toHaveLength(3);
    expect(result[0]).toEqual({ kind: "same", text: "head" });
    expect(result[1]).toMatchObject({ kind: "tooLarge", text: "Diff too large to show: 3,000 lines before, 3,000 after", added: 2999, removed: 2999 });
    expect(diffStats({ path: null, hunks: [{ rows: result }] })).toEqual({ added: 2999, removed: 2999 });
    expect(diffRows({ path: null, hunks: [{ rows: result }] })[1]).toEqual({ kind: "meta", text: result[1].text });
  });

  it("emits a new file and a deletion directly, whatever the budget", () => {
    const lines = Array.from({ length: 50_000 }, (_, i) => String(i));
    expect(lineDiff([], lines, 1).every((row) => row.kind === "add")).toBe(true);
    expect(lineDiff(lines, [], 1).every((row) => row.kind === "del")).toBe(true);
  });
});

describe("splitLines", () => {
  it.each([
    ["", [""]],
    ["a\r\nb\nc", ["a", "b", "c"]],
    ["a\n", ["a", ""]],
    [5, []],
    [null, []],
  ])("%j", (value, expected) => {
    expect(splitLines(value)).toEqual(expected);
  });
});

const block = (removed: string[], added: string[]) =>
  ["edited src/a.ts", "changed lines: 1", "--- original", "+++ updated", "@@ -1 +1 @@", ...removed.map((l) => `-${l}`), ...added.map((l) => `+${l}`)].join("\n");

describe("parseEditOutput", () => {
  it("reads consecutive blocks and the text after them", () => {
    const text = `${block(["a"], ["b"])}\n${block([], ["c"])}\n\\ No newline at end of file\n ends here\nmore`;
    const parsed = parseEditOutput(text.replace(/\n/g, "\r\n"));
    expect(parsed?.blocks).toEqual([
      { removed: ["a"], added: ["b"] },
      { removed: [], added: ["c"] },
    ]);
    expect(parsed?.rest).toBe(" ends here\r\nmore".replace(/\r/g, ""));
  });

  it.each([
    ["Done.\n" + block(["a"], ["b"])],
    ["editedfile\nchanged lines: 1\n--- original\n+++ updated\n@@"],
    ["edited x\nchanged lines: 1\n--- original\n+++ updated"],
  ])("no block at the start → null", (text) => {
    expect(parseEditOutput(text)).toBeNull();
    expect(editOutputRest(text)).toBeNull();
  });

  it("an empty line belongs to both sides", () => {
    expect(parseEditOutput(`${block(["a"], ["b"])}\n\n+c`)?.blocks[0]).toEqual({ removed: ["a", ""], added: ["b", "", "c"] });
  });
});

const item = (tool: string, args: unknown, extra: Record<string, unknown> = {}) => ({ tool, args: JSON.stringify(args), ...extra });

describe("toolCallDiff", () => {
  it.each<[string, ReturnType<typeof item> | { tool: string; args: string }, ToolDiff | null]>([
    ["old and new strings", item("edit", { file_path: "a.ts", old_string: "x", new_string: "y" }), { path: "a.ts", hunks: [{ rows: rows("-x +y") }] }],
    ["an empty old string is one empty line", item("str_replace", { path: "a", old_str: "", new_str: "abc" }), { path: "a", hunks: [{ rows: [{ kind: "del", text: "" }, { kind: "add", text: "abc" }] }] }],
    ["find/replace on any tool", item("whatever", { find: "a", replace: "b" }), { path: null, hunks: [{ rows: rows("-a +b") }] }],
    [
      "several edits; non-objects and empty edits skipped; a non-string old_string hides oldString",
      item("multi_edit", { path: "m.ts", edits: [{ old_string: "a", new_string: "b" }, 3, {}, { old_string: 5, oldString: "z", new_string: "c" }] }),
      { path: "m.ts", hunks: [{ rows: rows("-a +b") }, { rows: rows("+c") }] },
    ],
    ["a patch", item("apply_patch", { input: "*** Begin Patch\n+x" }), { path: null, patch: "*** Begin Patch\n+x" }],
    ["text that is not a patch", item("apply_patch", { patch: "just words" }), null],
    ["new file content of a write call", item("write_file", { path: "n.md", content: "a\nb\nc" }), { path: "n.md", hunks: [{ rows: rows("+a +b +c") }] }],
    ["content of a non-write call", item("read", { path: "n.md", content: "a" }), null],
    ["edit output", item("edit", { path: "o.ts" }, { visibleOutput: block(["a"], ["b"]) }), { path: "o.ts", hunks: [{ rows: rows("-a +b") }] }],
    ["truncated edit output", item("edit", { path: "o.ts" }, { visibleOutput: block(["a"], ["b"]), truncated: true }), null],
    ["output of a shell call", item("bash", { command: "x" }, { visibleOutput: block(["a"], ["b"]) }), null],
    ["arguments that are not an object", { tool: "edit", args: "[1]" }, null],
  ])("%s", (_, call, expected) => {
    expect(toolCallDiff(call)).toEqual(expected);
  });
});

describe("diffStats and diffRows", () => {
  const patch: ToolDiff = { path: "a", patch: "diff --git a b\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n-old\n+new\n same\nplain" };

  it("counts patch lines without their headers", () => {
    expect(diffStats(patch)).toEqual({ added: 1, removed: 1 });
  });

  it("draws patch lines", () => {
    expect(diffRows(patch)).toEqual([
      { kind: "meta", text: "diff --git a b" },
      { kind: "meta", text: "--- a/x" },
      { kind: "meta", text: "+++ b/x" },
      { kind: "meta", text: "@@ -1 +1 @@" },
      { kind: "del", text: "old" },
      { kind: "add", text: "new" },
      { kind: "ctx", text: "same" },
      { kind: "ctx", text: "plain" },
    ]);
  });

  it("separates hunks and diffs with a ... row", () => {
    const a: ToolDiff = { path: "a", hunks: [{ rows: rows("=k -x") }, { rows: rows("+y") }] };
    const b: ToolDiff = { path: "a", hunks: [{ rows: rows("+z") }] };
    expect(diffStats(a)).toEqual({ added: 1, removed: 1 });
    expect(combinedDiffRows([a, b])).toEqual([
      { kind: "ctx", text: "k" },
      { kind: "del", text: "x" },
      { kind: "meta", text: "..." },
      { kind: "add", text: "y" },
      { kind: "meta", text: "..." },
      { kind: "add", text: "z" },
    ]);
  });
});
