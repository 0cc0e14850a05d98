import { randomUUID } from "node:crypto";
import type { StoredAttachment } from "../context.ts";
import type { Db } from "../db.ts";
import { ApiError } from "../errors.ts";
import { nowIso } from "../time.ts";

// The files and images a user sends with a message, kept in the database so that the thread can
// show them again (and the client can fetch them back to resend a failed turn).

export interface WireAttachmentIn {
  name: string;
  mediaType: string;
  base64: string;
  width?: number;
  height?: number;
}

export type StoredAttachmentOut = StoredAttachment;

export const MAX_ATTACHMENTS = 10;
// The turns route admits at most 48 Mi base64 characters per attachment in a 64 MiB body; these
// limits sit above that, so a message the route admitted is never refused after its turn began.
export const MAX_ATTACHMENT_BYTES = 36 * 1024 * 1024;
export const MAX_MESSAGE_BYTES = 48 * 1024 * 1024;

const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;
const MEDIA_TYPE = /^[a-z0-9][a-z0-9!#$&^_.+-]*\/[a-z0-9][a-z0-9!#$&^_.+-]*$/i;

// A plain file name: the last path piece, no control characters, at most 200 characters.
export function cleanName(name: string): string {
  const last = name.split(/[\\/]/).pop() ?? "";
  // eslint-disable-next-line no-control-regex
  const clean = last.replace(/[\u0000-\u001f\u007f]/g, "").trim().slice(0, 200);
  return clean === "" || clean === "." || clean === ".." ? "file" : clean;
}

export const attachmentUrl = (id: string) => `/api/attachments/${encodeURIComponent(id)}`;

interface Row {
  id: string;
  turn_id: string;
  name: string;
  media_type: string;
  kind: "image" | "file";
  width: number | null;
  height: number | null;
}

function toOut(r: Row): StoredAttachmentOut {
  const out: StoredAttachmentOut = { id: r.id, turnId: r.turn_id, name: r.name, mediaType: r.media_type, kind: r.kind, url: attachmentUrl(r.id) };
  if (r.width !== null && r.height !== null) {
    out.width = r.width;
    out.height = r.height;
  }
  return out;
}

// Checks and decodes a message's attachments; throws a 4xx ApiError for a bad one. Nothing is
// stored until every attachment passed.
export function decodeAttachments(list: readonly WireAttachmentIn[]): { meta: Omit<Row, "id" | "turn_id">; data: Buffer }[] {
  if (list.length > MAX_ATTACHMENTS) throw new ApiError(400, "tooManyAttachments", `At most ${MAX_ATTACHMENTS} attachments can go with one message.`);
  let total = 0;
  return list.map((a, i) => {
    const b64 = a.base64.replace(/\s+/g, "");
    if (!BASE64.test(b64)) throw new ApiError(400, "invalidAttachment", `Attachment ${i + 1} is not valid base64.`);
    const data = Buffer.from(b64, "base64");
    if (data.length > MAX_ATTACHMENT_BYTES) throw new ApiError(413, "attachmentTooLarge", `${cleanName(a.name)} is larger than ${MAX_ATTACHMENT_BYTES / 1024 / 1024} MB.`);
    total += data.length;
    if (total > MAX_MESSAGE_BYTES) throw new ApiError(413, "attachmentTooLarge", "The attachments of this message are too large together.");
    const mediaType = MEDIA_TYPE.test(a.mediaType) ? a.mediaType.toLowerCase() : "application/octet-stream";
    const sized = Number.isInteger(a.width) && Number.isInteger(a.height) && a.width! > 0 && a.height! > 0;
    return {
      meta: {
        name: cleanName(a.name),
        media_type: mediaType,
        kind: mediaType.startsWith("image/") ? "image" : "file",
        width: sized ? a.width! : null,
        height: sized ? a.height! : null,
      },
      data,
    };
  });
}

export function saveAttachments(db: Db, sessionId: string, turnId: string, list: readonly WireAttachmentIn[]): StoredAttachmentOut[] {
  const decoded = decodeAttachments(list);
  const at = nowIso();
  return db.tx(() =>
    decoded.map(({ meta, data }) => {
      const id = `att-${randomUUID()}`;
      db.run(
        `INSERT INTO attachments(id, session_id, turn_id, name, media_type, kind, width, height, size, data, created_at)
         VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
        id, sessionId, turnId, meta.name, meta.media_type, meta.kind, meta.width, meta.height, data.length, data, at,
      );
      return toOut({ id, turn_id: turnId, ...meta });
    }),
  );
}

export function attachmentsOf(db: Db, sessionId: string): StoredAttachmentOut[] {
  return db
    .all<Row>("SELECT id, turn_id, name, media_type, kind, width, height FROM attachments WHERE session_id = ? ORDER BY created_at, rowid", sessionId)
    .map(toOut);
}

export function attachmentData(db: Db, id: string): { name: string; mediaType: string; kind: string; data: Uint8Array } | undefined {
  const r = db.get<{ name: string; media_type: string; kind: string; data: Uint8Array }>("SELECT name, media_type, kind, data FROM attachments WHERE id = ?", id);
  return r ? { name: r.name, mediaType: r.media_type, kind: r.kind, data: r.data } : undefined;
}
