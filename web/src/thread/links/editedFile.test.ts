import { describe, expect, it } from "vitest";
import type { ThreadItem } from "../../fold/types";
import { editedFileOf } from "./editedFile";

const call = (tool: string, args: unknown): ThreadItem => ({
  itemId: "c",
  kind: "toolCall",
  status: "completed",
  revision: 1,
  tool,
  args: JSON.stringify(args),
});

describe("editedFileOf", () => {
  it.each([
    [call("edit_file", { file_path: "/srv/app/src/a.ts" }), "src/a.ts"],
    [call("write", { path: "notes/b.md" }), "notes/b.md"],
    [call("apply_patch", { path: "./c.ts" }), "c.ts"],
    [call("edit", { path: "/etc/hosts" }), null],
    [call("edit", { path: "/srv/app" }), null],
    [call("read_file", { path: "src/a.ts" }), null],
    [call("bash", { command: "sed -i x a.ts", path: "a.ts" }), null],
    [call("edit", {}), null],
  ])("%j", (item, path) => {
    expect(editedFileOf(item, "/srv/app")).toBe(path);
  });
});
