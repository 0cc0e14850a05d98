// Whether a link or a bare text names a file inside the thread's project folder, and its
// workspace-relative form: forward slashes, no leading or trailing slash, plus a line range.

export interface LineRange {
  start: number;
  end: number;
}

export interface FileLink {
  path: string;
  line: LineRange | null;
}

export const fileExtensions: ReadonlySet<string> = new Set(
  (
    "md mdx markdown txt json jsonc yaml yml toml ini lock ts tsx js jsx mjs cjs py rb go rs java kt swift c h cc cpp hpp cs " +
    "php sh bash zsh fish ps1 sql html htm css scss less vue svelte astro xml svg png jpg jpeg gif webp avif ico mp4 webm " +
    "mov mp3 wav pdf csv tsv log liquid graphql gql proto makefile gradle lua dart ex exs erl zig nim r jl scala clj tf hcl"
  ).split(" "),
);

const anchorSuffix = /#L(\d+)(?:-L?(\d+))?$/;
const colonSuffix = /:(\d+)(?:[-:](\d+))?$/;
const ignoredSchemes = /^(?:https?|mailto|tel|data|javascript|vscode|cursor):/i;
const fileScheme = /^file:\/\//i;

function lineRange(startText: string, endText: string | undefined): LineRange | null {
  const start = Number(startText);
  if (!Number.isSafeInteger(start) || start < 1) return null;
  const end = endText === undefined ? NaN : Number(endText);
  return { start, end: Number.isSafeInteger(end) && end >= start ? end : start };
}

/** The text without its line suffix, and the range the suffix gave. */
function takeLineSuffix(text: string, anywhere = false): { text: string; line: LineRange | null } {
  const anchor = anchorSuffix.exec(text);
  if (anchor) return { text: text.slice(0, anchor.index), line: lineRange(anchor[1], anchor[2]) };
  const colon = colonSuffix.exec(text);
  if (colon && (anywhere || colon.index >= 2)) return { text: text.slice(0, colon.index), line: lineRange(colon[1], colon[2]) };
  return { text, line: null };
}

export function isAbsolutePath(text: string): boolean {
  const path = text.trim().replace(fileScheme, "");
  return path.startsWith("/") || /^\\\\[^\\/]/.test(path) || /^[A-Za-z]:[\\/]/.test(path);
}

/**
 * Forward slashes, no repeated or trailing slash, and the "." and ".." steps taken (never above
 * the start: a drive, a share's double slash, the root, or nothing for a relative path).
 */
function normalise(path: string): string {
  const slashed = path.replace(/\\/g, "/");
  const start = /^[A-Za-z]:\//.exec(slashed)?.[0] ?? (/^\/\/[^/]/.test(slashed) ? "//" : slashed.startsWith("/") ? "/" : "");
  const pieces: string[] = [];
  for (const piece of slashed.slice(start.length).split("/")) {
    if (piece === "" || piece === ".") continue;
    if (piece === "..") pieces.pop();
    else pieces.push(piece);
  }
  return start + pieces.join("/");
}

/** The path relative to the root, or null when it lies outside. */
function relativeTo(root: string, path: string): string | null {
  const base = normalise(root);
  const target = normalise(path);
  const folded = /^[A-Za-z]:\//.test(base) || base.startsWith("//");
  const b = folded ? base.toLowerCase() : base;
  const t = folded ? target.toLowerCase() : target;
  if (t === b) return "";
  const inside = b.endsWith("/") ? b : `${b}/`;
  if (t.startsWith(inside)) return target.slice(inside.length);
  return null;
}

export function resolveFileLink(target: string | null | undefined, cwd: string, baseDir = ""): FileLink | null {
  if (typeof target !== "string") return null;
  let text = target.trim();
  if (text === "" || text.startsWith("#") || ignoredSchemes.test(text)) return null;
  if (fileScheme.test(text)) {
    // file:///C:/... names a drive path: the slash before the drive letter belongs to the address.
    text = text.replace(fileScheme, "").replace(/^\/(?=[A-Za-z]:[\\/])/, "");
  }
  try {
    text = decodeURIComponent(text);
  } catch {
    // a malformed escape: keep the text as written
  }
  const suffix = takeLineSuffix(text);
  text = suffix.text;
  const cut = text.search(/[?#]/);
  if (cut >= 0) text = text.slice(0, cut);
  if (text === "") return null;
  if (isAbsolutePath(text)) {
    const path = relativeTo(cwd, text);
    return path === null ? null : { path, line: suffix.line };
  }
  // the steps from the base folder, never above the project folder
  return { path: normalise(`${baseDir}/${text}`.replace(/^[\\/]+/, "")), line: suffix.line };
}

export function looksLikeFilePath(value: string): boolean {
  const text = value.trim();
  if (text.length < 3 || text.length > 240 || /\s/.test(text) || /^[A-Za-z][A-Za-z0-9+.-]*:\/\//.test(text)) return false;
  const bare = takeLineSuffix(text, true).text;
  if (/^\.[A-Za-z0-9_-]+$/.test(bare)) return true;
  const extension = /\.([A-Za-z][A-Za-z0-9]{0,7})$/.exec(bare);
  if (!extension || /[()<>{}=;,"'`$]/.test(bare)) return false;
  return bare.includes("/") || fileExtensions.has(extension[1].toLowerCase());
}

/** The extensions of Markdown files, the same list as the server's. */
export const MARKDOWN_EXTENSIONS: readonly string[] = ["md", "markdown", "mdown", "mkd", "mdx"];

export function isMarkdownPath(path: string): boolean {
  const dot = path.lastIndexOf(".");
  return dot >= 0 && MARKDOWN_EXTENSIONS.includes(path.slice(dot + 1).toLowerCase());
}

export function dirName(path: string): string {
  const at = path.lastIndexOf("/");
  return at < 0 ? "" : path.slice(0, at);
}

export function fileName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(bytes < 10_240 ? 1 : 0)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}
