import { realpathSync, lstatSync } from "node:fs";
import { homedir } from "node:os";
import path from "node:path";

// Path rules for every call that names a file or folder in a project. The page sends a project
// folder (`cwd`) and a workspace-relative path; both come from the page, so neither is trusted:
// the folder must be a registered project, and the real location of the path (after every
// symbolic link) must stay inside that project's real location.

export class PathRefusal extends Error {
  readonly status: 400 | 403 | 404;
  readonly kind: string | null;
  constructor(status: 400 | 403 | 404, kind: string | null, message: string) {
    super(message);
    this.status = status;
    this.kind = kind;
  }
}

const refuse = (message: string) => new PathRefusal(400, "invalidPath", message);
const outside = () => new PathRefusal(403, "pathOutsideProject", "That path leads outside the project.");

// Percent-escapes of ".", "/", "\" and NUL that survived the one decoding of the query string:
// a second decoder further on could turn them into separators, so they are never accepted.
const ENCODED = /%(2e|2f|5c|00)/i;
const DRIVE = /^[a-zA-Z]:/;

// Splits a workspace-relative path into its segments, refusing every form that could name
// something outside the folder it is relative to. "/" and "\" both separate (the product runs on
// Windows too); "" and "." segments are dropped; the empty path is the folder itself.
export function relativeSegments(rel: string): string[] {
  if (typeof rel !== "string") throw refuse("The path must be text.");
  if (rel.includes("\0")) throw refuse("The path contains a NUL character.");
  if (ENCODED.test(rel)) throw refuse("The path contains an encoded separator or dot.");
  if (/[\u0001-\u001f]/.test(rel)) throw refuse("The path contains a control character.");
  if (rel.startsWith("/") || rel.startsWith("\\")) throw refuse("The path must be relative to the project.");
  if (DRIVE.test(rel)) throw refuse("The path must be relative to the project.");
  // "~/" means the home folder to a user; inside a project it is refused rather than read as a
  // folder named "~" (a name like "~notes.md" is fine).
  if (rel === "~" || /^~[\\/]/.test(rel)) throw refuse("The path must be relative to the project.");
  const out: string[] = [];
  for (const seg of rel.split(/[\\/]/)) {
    if (seg === "" || seg === ".") continue;
    if (seg === "..") throw refuse("The path may not contain \"..\".");
    // Windows drops trailing dots and blanks, so "...", ". ." or ".. " would act as ".." there;
    // an alternate data stream suffix ("name:stream") is refused for the same reason.
    if (/^[. ]+$/.test(seg)) throw refuse("The path may not contain \"..\".");
    if (seg.includes(":")) throw refuse("The path may not contain \":\".");
    out.push(seg);
  }
  return out;
}

// Whether `child` (a real path) is `root` (a real path) or lies inside it.
export function isInside(root: string, child: string): boolean {
  if (child === root) return true;
  const rel = path.relative(root, child);
  return rel !== "" && !rel.startsWith("..") && !path.isAbsolute(rel);
}

// The real path of p. For a path that does not exist yet (a file about to be written), the real
// path of its deepest existing ancestor with the missing rest appended. A dangling symbolic link
// is refused: where it would lead cannot be checked.
export function realLocation(p: string): string {
  const missing: string[] = [];
  let cur = p;
  for (;;) {
    try {
      const real = realpathSync.native(cur);
      return missing.length ? path.join(real, ...missing.reverse()) : real;
    } catch (e) {
      const code = (e as NodeJS.ErrnoException).code;
      if (code !== "ENOENT" && code !== "ENOTDIR") throw e;
      let isLink = false;
      try {
        isLink = lstatSync(cur).isSymbolicLink();
      } catch {
        // really missing
      }
      if (isLink) throw outside();
      const parent = path.dirname(cur);
      if (parent === cur) throw e;
      missing.push(path.basename(cur));
      cur = parent;
    }
  }
}

export interface Resolved {
  // The project folder as registered (the text the client knows it by).
  cwd: string;
  // The real path of the project folder.
  root: string;
  // The real path of the target (inside root).
  abs: string;
  // The workspace-relative path with "/" separators ("" for the root).
  rel: string;
}

// Resolves `rel` inside the registered project `cwd`. `projects` is the list of registered
// project folders. Throws PathRefusal for an unknown project, a refused form, or a real location
// outside the project.
export function resolveInProject(projects: readonly string[], cwd: unknown, rel: unknown): Resolved {
  if (typeof cwd !== "string" || cwd.trim() === "") throw new PathRefusal(400, "invalidPath", "Missing project folder.");
  if (cwd.includes("\0")) throw refuse("The project folder contains a NUL character.");
  const registered = projects.find((p) => p === cwd) ?? projects.find((p) => path.resolve(p) === path.resolve(cwd));
  if (registered === undefined || !path.isAbsolute(registered)) {
    throw new PathRefusal(403, "projectNotRegistered", "That folder is not one of your projects.");
  }
  const segments = relativeSegments(typeof rel === "string" ? rel : "");
  let root: string;
  try {
    root = realpathSync.native(registered);
  } catch {
    throw new PathRefusal(404, "projectMissing", `The project folder ${registered} does not exist.`);
  }
  const abs = realLocation(path.join(root, ...segments));
  if (!isInside(root, abs)) throw outside();
  return { cwd: registered, root, abs, rel: segments.join("/") };
}

// Resolves what a user typed as a folder (the add-project dialog, clone targets, reveal): "~",
// "~/" and "~\" name the home folder, a relative form is taken from the home folder (the server's
// own working directory means nothing to the user). The result is absolute and normalised, not
// resolved through links.
export function resolveUserPath(typed: string, home: string = homedir()): string {
  if (typed.includes("\0")) throw refuse("The path contains a NUL character.");
  let t = typed.trim();
  if (t === "~") t = home;
  else if (t.startsWith("~/") || t.startsWith("~\\")) t = path.join(home, t.slice(2));
  if (path.sep === "/" && t.includes("\\") && !t.includes("/")) t = t.replace(/\\/g, "/");
  const abs = path.isAbsolute(t) ? t : path.join(home, t);
  const norm = path.normalize(abs);
  return norm.length > 1 && norm.endsWith(path.sep) ? norm.slice(0, -1) : norm;
}
