// Attachments of a message: the composer's records, their conversions from files, stored copies
// and wire records, the forms sent and shown, the limits, and byte sizes for people.

import type { AttachmentPreview, StoredAttachment, WireAttachment } from "../api/types";

export const MAX_ATTACHMENTS = 10;
export const IMAGE_REFERENCE_TYPES: ReadonlySet<string> = new Set(["image/png", "image/jpeg", "image/webp"]);
const BASE64_SLICE = 32_768;

export interface Attachment {
  id: string;
  name: string;
  mediaType: string;
  kind: "image" | "file";
  url?: string;
  base64: string;
  width?: number;
  height?: number;
  size: number;
}

/** What the page offers for object URLs and image sizes; tests give their own. */
export interface MediaHost {
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  /** The natural size of the image at the URL, or null when it cannot be decoded. */
  measure(url: string): Promise<{ width: number; height: number } | null>;
}

export const browserMedia: MediaHost = {
  createObjectURL: (blob) => URL.createObjectURL(blob),
  revokeObjectURL: (url) => URL.revokeObjectURL(url),
  measure: (url) =>
    new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve(image.naturalWidth > 0 ? { width: image.naturalWidth, height: image.naturalHeight } : null);
      image.onerror = () => resolve(null);
      image.src = url;
    }),
};

let counter = 0;

export function attachmentId(now: number = Date.now()): string {
  counter += 1;
  return `file-${now.toString(36)}-${counter}`;
}

export function kindOf(mediaType: string): "image" | "file" {
  return mediaType.startsWith("image/") ? "image" : "file";
}

/** Base64 of the bytes, converted to characters a slice at a time. */
export function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let at = 0; at < bytes.length; at += BASE64_SLICE) {
    binary += String.fromCharCode(...bytes.subarray(at, at + BASE64_SLICE));
  }
  return btoa(binary);
}

async function bytesOf(blob: Blob): Promise<Uint8Array> {
  if (typeof blob.arrayBuffer === "function") return new Uint8Array(await blob.arrayBuffer());
  return new Uint8Array(await new Response(blob).arrayBuffer());
}

export async function filesToAttachments(files: readonly File[], media: MediaHost = browserMedia): Promise<Attachment[]> {
  const out: Attachment[] = [];
  for (const file of files) {
    const mediaType = file.type || "application/octet-stream";
    const kind = kindOf(mediaType);
    const bytes = await bytesOf(file);
    const attachment: Attachment = {
      id: attachmentId(),
      name: file.name || (kind === "image" ? "pasted-image.png" : "file"),
      mediaType,
      kind,
      base64: toBase64(bytes),
      size: bytes.length,
    };
    if (kind === "image") {
      attachment.url = media.createObjectURL(file);
      const size = await media.measure(attachment.url).catch(() => null);
      if (size !== null && size.width > 0) {
        attachment.width = size.width;
        attachment.height = size.height;
      }
    }
    out.push(attachment);
  }
  return out;
}

export interface AcceptedFiles {
  files: File[];
  /** Files the image composer cannot use as references. */
  skippedTypes: number;
}

/** The files an image composer keeps (PNG, JPEG, WebP); others keep everything. */
export function filterFiles(files: readonly File[], image: boolean): AcceptedFiles {
  if (!image) return { files: [...files], skippedTypes: 0 };
  const kept = files.filter((f) => IMAGE_REFERENCE_TYPES.has(f.type));
  return { files: kept, skippedTypes: files.length - kept.length };
}

/** The list after appending, cut to the limit, and how many of the added ones did not fit. */
export function appendWithin<T>(current: readonly T[], added: readonly T[]): { list: T[]; leftOut: number } {
  const list = [...current, ...added];
  const leftOut = Math.max(0, list.length - MAX_ATTACHMENTS);
  return { list: list.slice(0, MAX_ATTACHMENTS), leftOut };
}

export function toWireAttachment(a: Attachment): WireAttachment {
  const wire: WireAttachment = { name: a.name, mediaType: a.mediaType, base64: a.base64 };
  if (a.width !== undefined && a.height !== undefined) {
    wire.width = a.width;
    wire.height = a.height;
  }
  return wire;
}

export function toAttachmentPreview(a: Attachment): AttachmentPreview {
  return { name: a.name, mediaType: a.mediaType, kind: a.kind, url: a.url ?? "" };
}

/** Fetches stored attachments back into composer records, to resend a failed turn with its files. */
export async function rereadAttachments(
  stored: readonly StoredAttachment[],
  fetchImpl: typeof fetch = (input, init) => fetch(input, init),
): Promise<Attachment[]> {
  const out: Attachment[] = [];
  for (const s of stored) {
    const response = await fetchImpl(s.url, { credentials: "include" });
    if (!response.ok) throw new Error(`${s.name} could not be read back (${response.status}).`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    const kind = s.kind === "image" ? "image" : "file";
    const attachment: Attachment = { id: attachmentId(), name: s.name, mediaType: s.mediaType, kind, base64: toBase64(bytes), size: bytes.length };
    if (kind === "image") attachment.url = s.url;
    if (typeof s.width === "number" && typeof s.height === "number") {
      attachment.width = s.width;
      attachment.height = s.height;
    }
    out.push(attachment);
  }
  return out;
}

/** The byte count of a base64 text. */
export function base64Size(base64: string): number {
  const padding = base64.endsWith("==") ? 2 : base64.endsWith("=") ? 1 : 0;
  return Math.max(0, Math.floor((base64.length * 3) / 4) - padding);
}

export function fromWireAttachments(wire: readonly WireAttachment[], previews: readonly AttachmentPreview[] = []): Attachment[] {
  return wire.map((w, index) => {
    const preview = previews[index];
    const kind = preview?.kind === "image" || preview?.kind === "file" ? preview.kind : kindOf(w.mediaType);
    const attachment: Attachment = { id: attachmentId(), name: w.name, mediaType: w.mediaType, kind, base64: w.base64, size: base64Size(w.base64) };
    if (preview?.url) attachment.url = preview.url;
    if (w.width !== undefined && w.height !== undefined) {
      attachment.width = w.width;
      attachment.height = w.height;
    }
    return attachment;
  });
}

export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}
