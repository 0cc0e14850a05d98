import { describe, expect, it } from "vitest";
import { describeToolCall, parseToolArgs, toolKind, type ToolKind } from "./toolKind";

describe("parseToolArgs", () => {
  it.each([
    [undefined, null],
    ["", null],
    ["not json", null],
    ["null", null],
    ["[1]", null],
    ["3", null],
    ['"x"', null],
    ['{"a":1}', { a: 1 }],
  ])("%s", (text, expected) => {
    expect(parseToolArgs(text)).toEqual(expected);
  });
});

describe("toolKind", () => {
  const cases: Array<[string | null, Record<string, unknown> | null, ToolKind]> = [
    ["update_goal", null, "goal"],
    ["AskUserQuestion", null, "question"],
    ["user_input_request", null, "question"],
    ["TodoWrite", null, "plan"],
    ["todo_write", null, "plan"],
    ["web_search", null, "web"],
    ["WebFetch", null, "web"],
    ["HTTPFetch", null, "generic"],
    ["grep", { command: "grep -r x" }, "shell"],
    ["anything", { cmd: "ls" }, "shell"],
    ["anything", { command: "   " }, "generic"],
    ["bash", null, "shell"],
    ["search_and_replace", null, "search"],
    ["multiEdit", null, "edit"],
    ["apply_patch", null, "edit"],
    ["create_file", null, "write"],
    ["view_image", null, "read"],
    ["ls", null, "list"],
    ["spawn_agent", null, "agent"],
    ["", null, "generic"],
    [null, null, "generic"],
  ];
  it.each(cases)("%s %j → %s", (name, args, kind) => {
    expect(toolKind(name, args)).toBe(kind);
  });
});

describe("describeToolCall", () => {
  const call = (tool: string, args: unknown, status = "completed") => ({
    tool,
    args: typeof args === "string" ? args : JSON.stringify(args),
    status,
  });
  it.each([
    [call("bash", { command: "ls", description: "look" }), { kind: "shell", verb: "Ran", subject: "ls", mono: true, note: "look" }],
    [call("bash", { command: "ls" }, "inProgress"), { verb: "Running", subject: "ls" }],
    [call("bash", { command: "ls -la" }, "rejected"), { kind: "shell", verb: "Denied", subject: "ls -la" }],
    [call("edit", { path: "a.ts" }, "rejected"), { verb: "Denied", subject: "a.ts" }],
    [call("bash", { command: "ls" }, "failed"), { verb: "Ran" }],
    [call("shell", "rm -rf build"), { kind: "shell", subject: "rm -rf build", mono: true }],
    [call("read_file", { file_path: "a.ts" }), { kind: "read", verb: "Read", subject: "a.ts", mono: true }],
    [call("edit", { path: "  ", filePath: "b.ts" }), { verb: "Edited", subject: "b.ts" }],
    [call("write", { path: "c.ts" }, "inProgress"), { verb: "Writing" }],
    [call("list_dir", { directory: "src" }), { kind: "list", verb: "Listed", subject: "src" }],
    [call("grep", { pattern: "foo", path: "src", reason: "r" }), { kind: "search", verb: "Searched for", subject: "foo", note: "src" }],
    [call("grep", { pattern: "foo", reason: "r" }), { note: "r" }],
    [call("web_search", { query: "vite" }), { kind: "web", verb: "Searched the web for", subject: "vite", mono: false }],
    [call("web_fetch", { url: "https://x.dev" }), { verb: "Fetched", subject: "https://x.dev", mono: true }],
    [call("ask_user", { questions: [{ question: "Which?" }], reason: "r" }), { kind: "question", verb: "Asked you", subject: "Which?", note: null }],
    [call("ask_user", { questions: [{ question: 3 }] }), { subject: null }],
    [call("todo_write", { todos: [] }), { kind: "plan", verb: "Updated the plan", subject: null }],
    [call("task", { prompt: "go", description: "" }), { kind: "agent", verb: "Delegated", subject: "go", note: null }],
    [call("create_goal", { objective: "ship" }), { kind: "goal", verb: "Set a goal", subject: "ship" }],
    [call("report_progress", { percent_complete: 42.6, next_work: "tests" }), { verb: "Reported progress", subject: "43%", note: "tests" }],
    [call("update_goal", { status: "complete" }), { verb: "Marked the goal", subject: "done" }],
    [call("update_goal", { status: "paused" }, "inProgress"), { verb: "Updating the goal", subject: "paused" }],
    [call("get_goal", {}), { verb: "Checked the goal", subject: null }],
    [call("my_tool", { flag: true, word: "hi" }), { kind: "generic", verb: "Used", subject: "My tool", mono: false, note: "hi" }],
    [call("my_tool", { long: "x".repeat(160) }), { note: null }],
    [{ status: "completed" }, { verb: "Used", subject: "a tool" }],
  ])("%j", (item, expected) => {
    expect(describeToolCall(item)).toMatchObject(expected);
  });
});
