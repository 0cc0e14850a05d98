import type { ThreadItem } from "../../fold/types";
import { firstText, parseToolArgs, pathKeys, toolKind } from "../tools/toolKind";
import { resolveFileLink } from "./fileLinks";

/** The workspace file a completed edit or write call changed, or null. */
export function editedFileOf(item: ThreadItem, cwd: string): string | null {
  const args = parseToolArgs(item.args);
  const kind = toolKind(typeof item.tool === "string" ? item.tool : null, args);
  if (kind !== "edit" && kind !== "write") return null;
  const link = resolveFileLink(firstText(args, pathKeys), cwd);
  return link !== null && link.path !== "" ? link.path : null;
}
