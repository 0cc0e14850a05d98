import path from "node:path";

// How the files panel shows a file, by its extension (and, for the rest, by its bytes).
/** The extensions of Markdown files; the client's list is kept equal to this one by a test. */
export const MARKDOWN_EXTENSIONS: readonly string[] = ["md", "markdown", "mdown", "mkd", "mdx"];
const MARKDOWN = new Set(MARKDOWN_EXTENSIONS);
const IMAGE = new Set(["png", "jpg", "jpeg", "gif", "webp", "avif", "svg", "ico", "bmp"]);
const VIDEO = new Set(["mp4", "webm", "mov", "m4v", "ogv"]);
const AUDIO = new Set(["mp3", "wav", "ogg", "m4a", "flac", "oga", "opus"]);

export type FileKind = "markdown" | "text" | "image" | "video" | "audio" | "pdf" | "binary";

export function extOf(name: string): string {
  return path.extname(name).slice(1).toLowerCase();
}

export function kindByName(name: string): FileKind | null {
  const ext = extOf(name);
  if (MARKDOWN.has(ext)) return "markdown";
  if (IMAGE.has(ext)) return "image";
  if (VIDEO.has(ext)) return "video";
  if (AUDIO.has(ext)) return "audio";
  if (ext === "pdf") return "pdf";
  return null;
}

// Text unless the sample holds a NUL byte or is not valid UTF-8 (a multi-byte character cut at
// the sample's end is allowed).
export function looksLikeText(sample: Buffer): boolean {
  if (sample.includes(0)) return false;
  let end = sample.length;
  // Step back over an incomplete trailing sequence.
  for (let i = Math.max(0, end - 3); i < end; i++) {
    const b = sample[i]!;
    const need = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
    if (need > 1 && i + need > end) {
      end = i;
      break;
    }
  }
  try {
    new TextDecoder("utf-8", { fatal: true }).decode(sample.subarray(0, end));
    return true;
  } catch {
    return false;
  }
}

// The longest prefix of buf, at most `limit` bytes, that ends on a UTF-8 character boundary.
export function utf8Prefix(buf: Buffer, limit: number): Buffer {
  if (buf.length <= limit) return buf;
  let end = limit;
  while (end > 0 && end > limit - 4 && (buf[end]! & 0xc0) === 0x80) end--;
  return buf.subarray(0, end);
}

// The longest suffix of buf, at most `limit` bytes, that starts on a UTF-8 character boundary.
export function utf8Suffix(buf: Buffer, limit: number): Buffer {
  if (buf.length <= limit) return buf;
  let start = buf.length - limit;
  while (start < buf.length && start < buf.length - limit + 4 && (buf[start]! & 0xc0) === 0x80) start++;
  return buf.subarray(start);
}

const TYPES: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  avif: "image/avif",
  ico: "image/x-icon",
  bmp: "image/bmp",
  svg: "image/svg+xml",
  mp4: "video/mp4",
  m4v: "video/mp4",
  webm: "video/webm",
  mov: "video/quicktime",
  ogv: "video/ogg",
  mp3: "audio/mpeg",
  wav: "audio/wav",
  ogg: "audio/ogg",
  oga: "audio/ogg",
  opus: "audio/ogg",
  m4a: "audio/mp4",
  flac: "audio/flac",
  pdf: "application/pdf",
  json: "application/json",
};

// Media types that a browser would run as a document with scripts of its own. They are never
// served as such: HTML and XML forms go out as plain text, SVG only as an image under a policy
// that forbids every script (see `rawHeaders`).
const ACTIVE = /^(text\/html|application\/xhtml\+xml|application\/xml|text\/xml|text\/xsl|application\/xslt\+xml|application\/javascript|text\/javascript|application\/ecmascript|text\/ecmascript|image\/svg\+xml)\b/i;

// The content type for raw bytes named `name`, or with a declared media type (attachments).
// Anything unknown is an octet stream; text is sent as plain UTF-8 text.
export function contentTypeFor(name: string, declared: string | null, isText: boolean): string {
  const declaredClean = declared && /^[a-z0-9.+-]+\/[a-z0-9.+-]+$/i.test(declared) ? declared.toLowerCase() : null;
  const byName = TYPES[extOf(name)] ?? null;
  const type = declaredClean ?? byName;
  if (type === "image/svg+xml" || byName === "image/svg+xml") return "image/svg+xml";
  if (type && ACTIVE.test(type)) return "text/plain; charset=utf-8";
  if (type && !type.startsWith("text/")) return type;
  if (type || isText) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// Headers for every raw file or stored attachment. nosniff stops the browser from guessing a
// more active type; the sandbox policy gives any document made from these bytes a unique origin
// without scripts, forms or plug-ins, so a page an agent wrote can never reach the API.
// The browser's PDF viewer does not run in a sandboxed document, so PDFs get a policy without
// "sandbox" that still allows no script, no plugin and no connection of the document's own (the
// bytes are only ever read as a PDF: the type is fixed and sniffing is off). Inline styles are
// allowed because the window engine's viewer sizes its page with them.
export const PDF_POLICY =
  "default-src 'none'; script-src 'none'; style-src 'unsafe-inline'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'self'";

export function rawHeaders(contentType: string): Record<string, string> {
  return {
    "Content-Type": contentType,
    "X-Content-Type-Options": "nosniff",
    "Content-Security-Policy": contentType.startsWith("image/svg+xml")
      ? "sandbox; default-src 'none'; img-src data:; style-src 'unsafe-inline'"
      : contentType === "application/pdf"
        ? PDF_POLICY
        : "sandbox",
    "Cache-Control": "private, no-cache",
    "Referrer-Policy": "no-referrer",
  };
}
