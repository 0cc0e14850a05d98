import { looksLikeText, utf8Prefix } from "../files/kinds.ts";

export interface OutputPage {
  content: string;
  encoding?: "base64";
  offsetBytes: number;
  byteLen: number;
  eof: boolean;
}

export const PAGE_BYTES = 1024 * 1024;

// One page of a stored log from `offset`. Text pages end on a character boundary, so a character
// is never split between two pages; a page that is not UTF-8 text is sent as base64. An offset at
// or past the end gives an empty last page.
export function outputPage(data: Uint8Array, offset: number, pageBytes = PAGE_BYTES): OutputPage {
  const total = data.length;
  if (offset >= total) return { content: "", offsetBytes: offset, byteLen: 0, eof: true };
  const raw = Buffer.from(data.buffer, data.byteOffset + offset, Math.min(pageBytes, total - offset));
  const atEnd = offset + raw.length >= total;
  if (looksLikeText(raw)) {
    // Step back while the byte after the page continues a character.
    let end = raw.length;
    if (!atEnd) while (end > 0 && end > raw.length - 4 && (data[offset + end]! & 0xc0) === 0x80) end--;
    const page = raw.subarray(0, end > 0 ? end : raw.length);
    return { content: page.toString("utf8"), offsetBytes: offset, byteLen: page.length, eof: offset + page.length >= total };
  }
  return { content: raw.toString("base64"), encoding: "base64", offsetBytes: offset, byteLen: raw.length, eof: atEnd };
}

// The visible part of a long output: its first `cap` bytes, cut on a character boundary.
export function visibleHead(text: string, cap: number): { text: string; truncated: boolean } {
  const buf = Buffer.from(text, "utf8");
  if (buf.length <= cap) return { text, truncated: false };
  return { text: utf8Prefix(buf, cap).toString("utf8"), truncated: true };
}
