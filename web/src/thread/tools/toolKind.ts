// Turns a tool call into something readable: a coarse kind, a verb and a subject. Tool names differ
// between agents and versions, so nothing here keys on an exact name except the goal tools.

import { humanizeIdentifier } from "../../format/format";
import type { ThreadItem } from "../../fold/types";

export type ToolKind =
  | "shell"
  | "read"
  | "edit"
  | "write"
  | "search"
  | "list"
  | "web"
  | "question"
  | "plan"
  | "agent"
  | "goal"
  | "generic";

export const toolKinds: readonly ToolKind[] = [
  "shell",
  "read",
  "edit",
  "write",
  "search",
  "list",
  "web",
  "question",
  "plan",
  "agent",
  "goal",
  "generic",
];

export interface ToolCallSummary {
  kind: ToolKind;
  verb: string;
  subject: string | null;
  mono: boolean;
  note: string | null;
}

export type ToolArgs = Record<string, unknown>;

export const goalToolNames: readonly string[] = ["create_goal", "update_goal", "report_progress", "get_goal"];

export const pathKeys = ["path", "file_path", "filePath", "filename", "file", "target_file", "targetFile"] as const;
export const queryKeys = ["pattern", "query", "regex", "search", "q"] as const;
const noteKeys = ["description", "reason", "explanation"] as const;

/** The argument text as a plain object, or null for anything else. */
export function parseToolArgs(text: unknown): ToolArgs | null {
  if (typeof text !== "string" || text === "") return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  return isPlainObject(value) ? value : null;
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The first of the keys whose value is a string with a non-blank character, untrimmed. */
export function firstText(args: ToolArgs | null | undefined, keys: readonly string[]): string | null {
  if (!args) return null;
  for (const key of keys) {
    const value = args[key];
    if (typeof value === "string" && value.trim() !== "") return value;
  }
  return null;
}

/** The words of a tool name: camel case split at a lower-to-upper step, lower-cased, cut at non-alphanumerics. */
export function toolWords(name: string): string[] {
  return name
    .replace(/([a-z0-9])([A-Z])/g, "$1_$2")
    .toLowerCase()
    .split(/[^a-z0-9]+/)
    .filter((word) => word !== "");
}

const kindRules: ReadonlyArray<readonly [ToolKind, readonly string[]]> = [
  ["plan", ["todo", "todos", "plan", "todowrite"]],
  ["web", ["web", "websearch", "webfetch", "fetch", "http", "browse", "browser", "url"]],
  ["shell", ["bash", "shell", "exec", "execute", "run", "terminal", "powershell", "sh", "cmd"]],
  ["search", ["grep", "search", "find", "glob", "rg", "ripgrep"]],
  ["edit", ["edit", "multiedit", "patch", "replace", "apply", "modify"]],
  ["write", ["write", "create", "save"]],
  ["read", ["read", "view", "cat", "open"]],
  ["list", ["list", "ls", "dir", "tree"]],
  ["agent", ["agent", "task", "subagent", "delegate", "spawn"]],
];

export function toolKind(name: string | null | undefined, args: ToolArgs | null): ToolKind {
  const tool = name ?? "";
  if (goalToolNames.includes(tool)) return "goal";
  const words = new Set(toolWords(tool));
  if (["ask", "question", "questions"].some((w) => words.has(w)) || (words.has("user") && words.has("input"))) {
    return "question";
  }
  const hasCommand = firstText(args, ["command", "cmd"]) !== null;
  for (const [kind, list] of kindRules) {
    if (kind === "shell" && hasCommand) return "shell";
    if (list.some((w) => words.has(w))) return kind;
  }
  return "generic";
}

const verbs: Record<string, readonly [string, string]> = {
  shell: ["Ran", "Running"],
  read: ["Read", "Reading"],
  edit: ["Edited", "Editing"],
  write: ["Wrote", "Writing"],
  list: ["Listed", "Listing"],
  search: ["Searched for", "Searching for"],
  fetch: ["Fetched", "Fetching"],
  webSearch: ["Searched the web for", "Searching the web for"],
  question: ["Asked you", "Asking you"],
  plan: ["Updated the plan", "Updating the plan"],
  agent: ["Delegated", "Delegating"],
  create_goal: ["Set a goal", "Setting a goal"],
  report_progress: ["Reported progress", "Reporting progress"],
  update_goal: ["Marked the goal", "Updating the goal"],
  goal: ["Checked the goal", "Checking the goal"],
  generic: ["Used", "Using"],
};

function text(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

/** The kind, verb, subject and note of a tool-call item. */
export function describeToolCall(item: Pick<ThreadItem, "status"> & { tool?: unknown; args?: unknown }): ToolCallSummary {
  const tool = text(item.tool);
  const args = parseToolArgs(item.args);
  const kind = toolKind(tool, args);
  const running = item.status === "inProgress";
  // A call the user refused never ran, whatever its kind.
  const denied = item.status === "rejected";
  const defaultNote = firstText(args, noteKeys);
  const make = (verbKey: string, subject: string | null, mono: boolean, note: string | null): ToolCallSummary => {
    const pair = verbs[verbKey] ?? verbs.generic;
    return { kind, verb: running ? pair[1] : denied ? "Denied" : pair[0], subject, mono, note };
  };
  switch (kind) {
    case "shell":
      return make("shell", firstText(args, ["command"]) ?? firstText(args, ["cmd"]) ?? rawArgs(item.args), true, defaultNote);
    case "read":
    case "edit":
    case "write":
    case "list":
      return make(kind, firstText(args, [...pathKeys, "directory", "dir"]), true, defaultNote);
    case "search":
      return make("search", firstText(args, queryKeys), true, firstText(args, pathKeys) ?? defaultNote);
    case "web": {
      const address = firstText(args, ["url", "uri"]);
      if (address !== null) return make("fetch", address, true, defaultNote);
      return make("webSearch", firstText(args, queryKeys), false, defaultNote);
    }
    case "question": {
      const questions = args?.questions;
      const first = Array.isArray(questions) && isPlainObject(questions[0]) ? text(questions[0].question) : null;
      return make("question", first, false, null);
    }
    case "plan":
      return make("plan", null, false, defaultNote);
    case "agent":
      return make("agent", firstText(args, ["description", "prompt", "objective", "task"]), false, null);
    case "goal":
      return describeGoal(tool ?? "", args, make);
    default: {
      const note = args ? (Object.values(args).find((v) => typeof v === "string" && v.length < 160) as string | undefined) : undefined;
      return make("generic", tool ? humanizeIdentifier(tool) : "a tool", false, note ?? null);
    }
  }
}

function describeGoal(
  tool: string,
  args: ToolArgs | null,
  make: (verbKey: string, subject: string | null, mono: boolean, note: string | null) => ToolCallSummary,
): ToolCallSummary {
  if (tool === "create_goal") return make(tool, firstText(args, ["objective"]), false, null);
  if (tool === "report_progress") {
    const percent = args?.percent_complete;
    const subject = typeof percent === "number" && Number.isFinite(percent) ? `${Math.round(percent)}%` : null;
    return make(tool, subject, false, firstText(args, ["current_work", "next_work"]));
  }
  if (tool === "update_goal") {
    const status = text(args?.status);
    return make(tool, status === "complete" ? "done" : status, false, null);
  }
  return make("goal", null, false, null);
}

function rawArgs(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}
