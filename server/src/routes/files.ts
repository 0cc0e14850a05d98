import { constants } from "node:fs";
import { readdir, stat, lstat } from "node:fs/promises";
import path from "node:path";
import { Readable } from "node:stream";
import type { RouteModule } from "../context.ts";
import { ApiError } from "../errors.ts";
import { body, query, z } from "../validate.ts";
import { resolveFor } from "../files/access.ts";
import { atomicWrite, SaveConflict, withFileLock } from "../files/save.ts";
import { contentTypeFor, kindByName, looksLikeText, rawHeaders, utf8Prefix } from "../files/kinds.ts";
import { openWithSystem, OpenFailed } from "../system/opener.ts";
import type { Resolved } from "../files/paths.ts";
import { inCheckedFolder, openInside } from "../files/verified.ts";

export const LIST_LIMIT = 2000;
export const TEXT_LIMIT = 512 * 1024;
const SAMPLE = 8192;
const SEARCH_HITS = 50;
const SEARCH_VISIT = 50_000;
const SKIP_DIRS = new Set([".git", "node_modules"]);
export const WRITE_LIMIT = 32 * 1024 * 1024;

// A missing file is told by a message that says "does not exist" and carries no kind: the files
// panel shows "This file is not there" for exactly that.
const missing = (rel: string) => new ApiError(404, null, `${rel || "That file"} does not exist.`);

async function statOrMissing(abs: string, rel: string) {
  try {
    return await stat(abs);
  } catch (e) {
    const code = (e as NodeJS.ErrnoException).code;
    if (code === "ENOENT" || code === "ENOTDIR") throw missing(rel);
    if (code === "EACCES" || code === "EPERM") throw new ApiError(403, "permissionDenied", `${rel} cannot be read: permission denied.`);
    throw e;
  }
}

async function readStart(r: Resolved, bytes: number): Promise<Buffer> {
  const fh = await openInside(r);
  try {
    const buf = Buffer.alloc(bytes);
    let got = 0;
    while (got < bytes) {
      const { bytesRead } = await fh.read(buf, got, bytes - got, got);
      if (bytesRead === 0) break;
      got += bytesRead;
    }
    return buf.subarray(0, got);
  } finally {
    await fh.close();
  }
}

const cwdPath = z.object({ cwd: z.string().min(1), path: z.string().default("") });

async function isTextFile(r: Resolved, size: number): Promise<boolean> {
  if (size === 0) return true;
  return looksLikeText(await readStart(r, Math.min(SAMPLE, size)));
}

// Parses a single "bytes=a-b" range against a size; null for none or one we do not serve.
export function parseRange(header: string | undefined, size: number): { start: number; end: number } | "unsatisfiable" | null {
  if (!header) return null;
  const m = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  if (!m || (m[1] === "" && m[2] === "")) return null;
  let start: number;
  let end: number;
  if (m[1] === "") {
    const n = Number(m[2]);
    if (n === 0) return "unsatisfiable";
    start = Math.max(0, size - n);
    end = size - 1;
  } else {
    start = Number(m[1]);
    end = m[2] === "" ? size - 1 : Math.min(Number(m[2]), size - 1);
  }
  if (start >= size || start > end) return "unsatisfiable";
  return { start, end };
}

export const fileRoutes: RouteModule = {
  name: "files",
  cookiePaths: [/^\/api\/files\/raw$/],
  bodyLimits: [{ path: "/api/files/write", maxBytes: WRITE_LIMIT + 64 * 1024 }],
  register(app, ctx) {
    app.get("/api/files/list", async (c) => {
      const q = query(c, cwdPath);
      const r = resolveFor(ctx.db, q.cwd, q.path);
      const st = await statOrMissing(r.abs, r.rel);
      if (!st.isDirectory()) throw new ApiError(400, "notAFolder", `${r.rel || r.cwd} is not a folder.`);
      const dirents = await readdir(r.abs, { withFileTypes: true });
      const entries: { kind: "dir" | "file"; path: string; name: string; size: number }[] = [];
      for (const d of dirents) {
        const full = path.join(r.abs, d.name);
        let kind: "dir" | "file" = d.isDirectory() ? "dir" : "file";
        let size = 0;
        try {
          const s = d.isSymbolicLink() ? await stat(full) : await lstat(full);
          kind = s.isDirectory() ? "dir" : "file";
          size = s.isDirectory() ? 0 : s.size;
        } catch {
          // a dangling link: listed as a file that cannot be opened
        }
        entries.push({ kind, path: r.rel ? `${r.rel}/${d.name}` : d.name, name: d.name, size });
      }
      entries.sort((a, b) => (a.kind !== b.kind ? (a.kind === "dir" ? -1 : 1) : a.name.localeCompare(b.name, undefined, { sensitivity: "base", numeric: true })));
      return c.json({ entries: entries.slice(0, LIST_LIMIT), truncated: entries.length > LIST_LIMIT });
    });

    app.get("/api/files/read", async (c) => {
      const q = query(c, cwdPath);
      const r = resolveFor(ctx.db, q.cwd, q.path);
      const st = await statOrMissing(r.abs, r.rel);
      if (st.isDirectory()) throw new ApiError(400, "notAFile", `${r.rel || r.cwd} is a folder.`);
      // A pipe, socket or device would block or never end.
      if (!st.isFile()) throw new ApiError(400, "notAFile", `${r.rel} is not a regular file.`);
      const name = path.basename(r.abs);
      const kind = kindByName(name) ?? ((await isTextFile(r, st.size)) ? "text" : "binary");
      const out: Record<string, unknown> = {
        kind,
        path: r.rel,
        name,
        size: st.size,
        mtimeMs: st.mtimeMs,
        truncated: false,
        executable: (st.mode & 0o111) !== 0,
      };
      if (kind === "markdown" || kind === "text") {
        const buf = await readStart(r, Math.min(st.size, TEXT_LIMIT + 4));
        const cut = st.size > TEXT_LIMIT;
        out.content = (cut ? utf8Prefix(buf, TEXT_LIMIT) : buf).toString("utf8");
        out.truncated = cut;
      }
      return c.json(out);
    });

    app.put("/api/files/write", async (c) => {
      const b = await body(
        c,
        z.object({
          cwd: z.string().min(1),
          path: z.string().min(1),
          content: z.string(),
          baseMtimeMs: z.number().finite().nullable(),
        }),
      );
      const r = resolveFor(ctx.db, b.cwd, b.path);
      if (r.rel === "") throw new ApiError(400, "notAFile", "The project folder itself cannot be written.");
      if (Buffer.byteLength(b.content, "utf8") > WRITE_LIMIT) throw new ApiError(413, "bodyTooLarge", "That file is too large to save here.");
      try {
        const parent = await stat(path.dirname(r.abs));
        if (!parent.isDirectory()) throw missing(path.posix.dirname(r.rel));
      } catch (e) {
        if (e instanceof ApiError) throw e;
        throw new ApiError(404, "folderNotFound", `The folder ${path.posix.dirname(r.rel)} does not exist.`);
      }
      const mtimeMs = await withFileLock(r.abs, async () => {
        try {
          const cur = await stat(r.abs);
          if (!cur.isFile()) throw new ApiError(400, "notAFile", `${r.rel} is not a file.`);
        } catch (e) {
          if (e instanceof ApiError) throw e;
        }
        try {
          return inCheckedFolder(r, (folder) => atomicWrite(path.join(folder, path.basename(r.abs)), b.content, b.baseMtimeMs));
        } catch (e) {
          if (e instanceof ApiError) throw e;
          if (e instanceof SaveConflict) {
            throw new ApiError(409, "fileChanged", `${r.rel} changed on disk since you opened it.`);
          }
          throw new ApiError(500, "saveFailed", `Could not save ${r.rel}: ${(e as Error).message}`);
        }
      });
      return c.json({ mtimeMs });
    });

    app.get("/api/files/search", async (c) => {
      const q = query(c, z.object({ cwd: z.string().min(1), q: z.string().default("") }));
      const r = resolveFor(ctx.db, q.cwd, "");
      const needle = q.q.trim().toLowerCase();
      if (needle === "") return c.json({ files: [] });
      const hits: { path: string; name: string; rank: number }[] = [];
      const queue: string[] = [""];
      let visited = 0;
      while (queue.length && visited < SEARCH_VISIT) {
        const rel = queue.shift()!;
        let dirents;
        try {
          dirents = await readdir(path.join(r.abs, rel), { withFileTypes: true });
        } catch {
          continue;
        }
        for (const d of dirents) {
          if (++visited > SEARCH_VISIT) break;
          const p = rel ? `${rel}/${d.name}` : d.name;
          // Links are not followed: a linked folder could lead out of the project or loop.
          if (d.isDirectory()) {
            if (!SKIP_DIRS.has(d.name)) queue.push(p);
            continue;
          }
          const lower = d.name.toLowerCase();
          const rank = lower === needle ? 0 : lower.startsWith(needle) ? 1 : lower.includes(needle) ? 2 : p.toLowerCase().includes(needle) ? 3 : -1;
          if (rank >= 0) hits.push({ path: p, name: d.name, rank });
        }
      }
      hits.sort((a, b) => a.rank - b.rank || a.path.length - b.path.length || a.path.localeCompare(b.path));
      return c.json({ files: hits.slice(0, SEARCH_HITS).map(({ path: p, name }) => ({ path: p, name })) });
    });

    app.get("/api/files/raw", async (c) => {
      const q = query(c, cwdPath);
      const r = resolveFor(ctx.db, q.cwd, q.path);
      const st = await statOrMissing(r.abs, r.rel);
      if (!st.isFile()) throw new ApiError(400, "notAFile", `${r.rel || r.cwd} is not a file.`);
      const name = path.basename(r.abs);
      const type = contentTypeFor(name, null, kindByName(name) === null && (await isTextFile(r, st.size)));
      const headers: Record<string, string> = { ...rawHeaders(type), "Accept-Ranges": "bytes" };
      const range = parseRange(c.req.header("range"), st.size);
      if (range === "unsatisfiable") {
        return new Response(null, { status: 416, headers: { ...headers, "Content-Range": `bytes */${st.size}` } });
      }
      const start = range?.start ?? 0;
      const end = range?.end ?? st.size - 1;
      const fh = await openInside(r);
      headers["Content-Length"] = String(st.size === 0 ? 0 : end - start + 1);
      if (range) headers["Content-Range"] = `bytes ${start}-${end}/${st.size}`;
      if (st.size === 0) {
        await fh.close();
        return new Response(null, { status: 200, headers });
      }
      const stream = fh.createReadStream({ start, end });
      return new Response(Readable.toWeb(stream) as ReadableStream, { status: range ? 206 : 200, headers });
    });

    app.post("/api/files/open", async (c) => {
      const b = await body(c, z.object({ cwd: z.string().min(1), path: z.string().min(1) }));
      const r = resolveFor(ctx.db, b.cwd, b.path);
      await statOrMissing(r.abs, r.rel);
      // The file handed over is the one checked: still inside the project now.
      await (await openInside(r)).close();
      try {
        await openWithSystem(r.abs);
      } catch (e) {
        if (e instanceof OpenFailed) throw new ApiError(502, "openFailed", e.message);
        throw e;
      }
      return c.json({ ok: true });
    });
  },
};
