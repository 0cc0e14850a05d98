// Pure helpers of the files panel: icons by name, programs that must not open unasked, the
// markup of the code view and the drafts kept in browser storage.

import { safeHighlight, languageOfPath } from "../thread/markdown/highlight";
import { isMarkdownPath } from "../thread/links/fileLinks";
import type { FileDraftRecord } from "./types";

export type FileIconName = "file-text" | "file-image" | "file-play" | "file-headphone" | "file-type" | "file-code" | "file";

const byExtension: Record<string, FileIconName> = {};
for (const e of ["txt"]) byExtension[e] = "file-text";
for (const e of ["png", "jpg", "jpeg", "gif", "webp", "avif", "svg", "ico", "bmp"]) byExtension[e] = "file-image";
for (const e of ["mp4", "webm", "mov", "m4v", "ogv"]) byExtension[e] = "file-play";
for (const e of ["mp3", "wav", "ogg", "m4a", "flac"]) byExtension[e] = "file-headphone";
byExtension.pdf = "file-type";

function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

/** The icon of a file by its name. */
export function fileIconName(name: string): FileIconName {
  if (isMarkdownPath(name)) return "file-text";
  const known = byExtension[extensionOf(name)];
  if (known) return known;
  return languageOfPath(name) !== null ? "file-code" : "file";
}

// Types the system would run rather than show when handed to its default handler.
const runnable = new Set(
  (
    "exe com bat cmd msi msc scr pif cpl vbs vbe js jse wsf wsh ps1 psm1 sh bash zsh fish csh ksh command " +
    "app appimage run bin deb rpm pkg dmg jar py pyw rb pl php lnk desktop reg hta inf apk"
  ).split(" "),
);

/** Whether handing the file to the system could run a program: by its type or its executable bit. */
export function mayRunProgram(name: string, executable = false): boolean {
  return executable || runnable.has(extensionOf(name));
}

export const HIGHLIGHT_LIMIT = 300_000;

function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

/** The code view's markup: one `sh__line` span per line, highlighted where the language is known. */
export function codeMarkup(text: string, path: string): string {
  const body = text.endsWith("\n") ? text.slice(0, -1) : text;
  if (languageOfPath(path) !== null && body.length <= HIGHLIGHT_LIMIT) {
    const html = safeHighlight(body);
    if (html !== null && html.includes("sh__line")) return html.replace(/(<\/span>)\n(<span class="sh__line)/g, "$1$2");
  }
  return body
    .split("\n")
    .map((line) => `<span class="sh__line">${escapeHtml(line)}</span>`)
    .join("");
}

/** Drafts as stored in the browser: only well-formed records survive. */
export function sanitizeDrafts(value: unknown): Record<string, FileDraftRecord> {
  const out: Record<string, FileDraftRecord> = {};
  if (typeof value !== "object" || value === null || Array.isArray(value)) return out;
  for (const [key, draft] of Object.entries(value as Record<string, unknown>)) {
    if (!key.includes("\n") || typeof draft !== "object" || draft === null) continue;
    const { content, baseMtimeMs } = draft as Record<string, unknown>;
    if (typeof content !== "string") continue;
    out[key] = { content, baseMtimeMs: typeof baseMtimeMs === "number" && Number.isFinite(baseMtimeMs) ? baseMtimeMs : null };
  }
  return out;
}
