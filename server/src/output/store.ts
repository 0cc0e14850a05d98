import type { Db } from "../db.ts";
import { visibleHead } from "./page.ts";

// How much of a tool's output goes into the transcript; the full log is kept beside it and paged
// through GET /api/sessions/{id}/output.
export const VISIBLE_OUTPUT_CAP = 64 * 1024;

export const outputId = (itemId: string) => `out-${itemId}`;

export function storeOutput(db: Db, sessionId: string, itemId: string, text: string): { id: string; byteLen: number; availability: "available" } {
  const data = Buffer.from(text, "utf8");
  const id = outputId(itemId);
  db.run(
    "INSERT INTO outputs(id, session_id, item_id, data) VALUES(?, ?, ?, ?) ON CONFLICT(session_id, id) DO UPDATE SET data = excluded.data, item_id = excluded.item_id",
    id, sessionId, itemId, data,
  );
  return { id, byteLen: data.length, availability: "available" };
}

export function readOutput(db: Db, sessionId: string, itemId: string, id: string): Uint8Array | undefined {
  return db.get<{ data: Uint8Array }>("SELECT data FROM outputs WHERE id = ? AND session_id = ? AND item_id = ?", id, sessionId, itemId)?.data;
}

// For an item notification whose tool or shell output is longer than the transcript keeps: the
// full text is stored and the item carries its start, `truncated` and an `outputRef` instead.
export function capItemOutput(db: Db, sessionId: string, method: string, params: Record<string, unknown>): Record<string, unknown> {
  if (method !== "item/started" && method !== "item/updated" && method !== "item/completed") return params;
  const item = params.item as Record<string, unknown> | undefined;
  if (!item || (item.kind !== "toolCall" && item.kind !== "userShell")) return params;
  const out = item.visibleOutput;
  if (typeof out !== "string" || typeof item.itemId !== "string") return params;
  const head = visibleHead(out, VISIBLE_OUTPUT_CAP);
  if (!head.truncated) return params;
  const ref = storeOutput(db, sessionId, item.itemId, out);
  return { ...params, item: { ...item, visibleOutput: head.text, truncated: true, outputRef: ref } };
}
