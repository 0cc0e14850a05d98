import type { Db } from "../db.ts";
import { ApiError } from "../errors.ts";
import { PathRefusal, resolveInProject, type Resolved } from "./paths.ts";

// Every project folder the user registered, including those taken out of the sidebar (their
// threads stay usable, and so do their files).
export function projectFolders(db: Db): string[] {
  return db.all<{ cwd: string }>("SELECT cwd FROM projects").map((r) => r.cwd);
}

export function asApiError(e: unknown): never {
  if (e instanceof PathRefusal) throw new ApiError(e.status, e.kind, e.message);
  throw e;
}

// resolveInProject against the registered projects, failing as an ApiError.
export function resolveFor(db: Db, cwd: unknown, rel: unknown): Resolved {
  try {
    return resolveInProject(projectFolders(db), cwd, rel);
  } catch (e) {
    asApiError(e);
  }
}
