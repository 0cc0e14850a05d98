import { isPlainObject } from "../tools/toolKind";

export interface OutputRef {
  id: string;
  byteLen?: number;
  availability?: string;
  [key: string]: unknown;
}

export interface StoredOutput {
  sessionId: string;
  itemId: string;
  ref: OutputRef;
}

/** The server's full log of a truncated item's output, when one is referenced. */
export function storedOutput(
  item: { itemId: string; truncated?: unknown; outputRef?: unknown },
  sessionId: string | null | undefined,
): StoredOutput | null {
  if (!sessionId || item.truncated !== true) return null;
  const ref = item.outputRef;
  if (!isPlainObject(ref) || typeof ref.id !== "string") return null;
  return { sessionId, itemId: item.itemId, ref: ref as OutputRef };
}

export function formatBytes(count: number): string {
  if (count < 1024) return `${count} B`;
  if (count < 1024 * 1024) return `${Math.round(count / 1024)} KB`;
  return `${(count / (1024 * 1024)).toFixed(1)} MB`;
}

/** Terminal colour and cursor sequences (ESC [ parameters letter). */
export function stripTerminalEscapes(text: string): string {
  // eslint-disable-next-line no-control-regex
  return text.replace(/\u001b\[[0-9;?]*[A-Za-z]/g, "");
}
