import { describe, expect, it } from "vitest";
import {
  appendWithin,
  filesToAttachments,
  filterFiles,
  formatBytes,
  fromWireAttachments,
  rereadAttachments,
  toBase64,
  toWireAttachment,
  type MediaHost,
} from "./attachments";

const media = (size: { width: number; height: number } | null): MediaHost => ({
  createObjectURL: () => "blob:fake",
  revokeObjectURL: () => {},
  measure: async () => size,
});

describe("files to attachments", () => {
  it("names nameless pastes, measures images and keeps bytes", async () => {
    const image = new File([new Uint8Array([1, 2, 3])], "", { type: "image/png" });
    const file = new File(["hello"], "", { type: "" });
    const [a, b] = await filesToAttachments([image, file], media({ width: 40, height: 30 }));
    expect(a).toMatchObject({ name: "pasted-image.png", kind: "image", url: "blob:fake", width: 40, height: 30, size: 3, base64: "AQID" });
    expect(b).toMatchObject({ name: "file", kind: "file", mediaType: "application/octet-stream", size: 5, base64: "aGVsbG8=" });
    expect(b.url).toBeUndefined();
    expect(a.id).not.toBe(b.id);
  });

  it("attaches an undecodable image without a size, and sends no size on the wire", async () => {
    const [a] = await filesToAttachments([new File(["x"], "x.png", { type: "image/png" })], media(null));
    expect(a.width).toBeUndefined();
    expect(toWireAttachment(a)).toEqual({ name: "x.png", mediaType: "image/png", base64: "eA==" });
  });

  it("encodes large byte arrays in slices with the same result", () => {
    const bytes = new Uint8Array(100_000).map((_, i) => i % 251);
    expect(toBase64(bytes)).toBe(Buffer.from(bytes).toString("base64"));
  });
});

describe("limits and filters", () => {
  it("cuts at ten and counts what was left out", () => {
    expect(appendWithin([1, 2, 3, 4, 5, 6, 7, 8], [9, 10, 11, 12, 13])).toEqual({ list: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], leftOut: 3 });
    expect(appendWithin([1], [2]).leftOut).toBe(0);
  });

  it("keeps only PNG, JPEG and WebP references in the image composer", () => {
    const files = ["image/gif", "image/png", "image/webp", "text/plain"].map((type) => new File(["x"], "f", { type }));
    expect(filterFiles(files, true)).toMatchObject({ skippedTypes: 2 });
    expect(filterFiles(files, true).files.map((f) => f.type)).toEqual(["image/png", "image/webp"]);
    expect(filterFiles(files, false).skippedTypes).toBe(0);
  });
});

describe("wire and stored forms", () => {
  it("rebuilds composer records from a handoff, size from the base64", () => {
    const [a, b] = fromWireAttachments(
      [
        { name: "a.png", mediaType: "image/png", base64: "AQID", width: 2, height: 1 },
        { name: "b", mediaType: "text/plain", base64: "aGVsbG8=" },
      ],
      [{ name: "a.png", mediaType: "image/png", kind: "image", url: "blob:a" }],
    );
    expect(a).toMatchObject({ kind: "image", url: "blob:a", size: 3, width: 2 });
    expect(b).toMatchObject({ kind: "file", size: 5 });
    expect(b.url).toBeUndefined();
  });

  it("rereads stored copies and names the one that failed", async () => {
    const ok = (async () => new Response(new Uint8Array([104, 105]))) as unknown as typeof fetch;
    const [a] = await rereadAttachments(
      [{ id: "s1", turnId: "t", name: "n.png", mediaType: "image/png", kind: "image", url: "http://h/a", width: 3, height: 4 }],
      ok,
    );
    expect(a).toMatchObject({ name: "n.png", url: "http://h/a", base64: "aGk=", size: 2, width: 3, height: 4 });
    const missing = (async () => new Response("", { status: 404 })) as unknown as typeof fetch;
    await expect(
      rereadAttachments([{ id: "s2", turnId: "t", name: "gone.txt", mediaType: "text/plain", kind: "file", url: "http://h/b" }], missing),
    ).rejects.toThrow("gone.txt could not be read back (404).");
  });

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1536, "2 KB"],
    [1024 * 1024 * 2.25, "2.3 MB"],
  ])("%d bytes is %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});
