// Path and clone-address texts of the add-project dialog. "/" and "\" are separators everywhere,
// whatever the system, because the server may run on another one than the page.

/** The web host that owner/repo names are cloned from. */
export const GITHUB_HOST = "github.com";

export function isPathLike(text: string): boolean {
  return /^(~[\\/]|\/|[A-Za-z]:[\\/]|\\\\)/.test(text);
}

export interface SplitPath {
  directory: string;
  leaf: string;
  separator: string;
}

export function splitPath(text: string): SplitPath {
  const cut = Math.max(text.lastIndexOf("/"), text.lastIndexOf("\\"));
  if (cut < 0) return { directory: "", leaf: text, separator: "/" };
  return { directory: text.slice(0, cut + 1), leaf: text.slice(cut + 1), separator: text[cut] };
}

export function withSeparator(text: string, separator: string): string {
  return /[\\/]$/.test(text) ? text : text + separator;
}

export function parentFolder(path: string): string | null {
  const trimmed = path.trim().replace(/[\\/]+$/, "");
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  return cut < 0 ? null : trimmed.slice(0, cut + 1);
}

function pathKey(path: string): string {
  let p = path.trim().replace(/\\/g, "/").replace(/\/+$/, "");
  if (/^[A-Za-z]:/.test(p)) p = p.toLowerCase();
  return p;
}

export function samePath(a: string, b: string): boolean {
  return pathKey(a) === pathKey(b);
}

const OWNER_REPO = /^([A-Za-z0-9_.-]+)\/([A-Za-z0-9_.-]+?)(?:\.git)?$/;

/** The clone address of a typed text: a GitHub owner/repo, a URL of a Git transport, or an scp-like SSH address. */
export function cloneUrl(text: string): string | null {
  const t = text.trim();
  const owner = OWNER_REPO.exec(t);
  if (owner && owner[2] !== "") return `https://${GITHUB_HOST}/${owner[1]}/${owner[2]}.git`;
  const scheme = /^(https?|ssh|git):\/\//.exec(t);
  if (scheme && t.length > scheme[0].length && !/\s/.test(t.slice(scheme[0].length))) return t;
  if (/^git@[^\s:]+:\S+$/.test(t)) return t;
  return null;
}

export function repoName(url: string): string {
  const trimmed = url.trim().replace(/[\\/]+$/, "").replace(/\.git$/, "");
  const pieces = trimmed.split(/[\\/:]/);
  return pieces[pieces.length - 1] || "repository";
}

/** The folder the dialog starts from: the parent of the first project, or the home folder. */
export function baseFolder(firstProjectCwd: string | null | undefined): string {
  if (!firstProjectCwd) return "~/";
  return parentFolder(firstProjectCwd) ?? "~/";
}
