import { closeSync, fsyncSync, openSync, renameSync, statSync, unlinkSync, writeSync, constants } from "node:fs";
import { randomBytes } from "node:crypto";
import path from "node:path";

export class SaveConflict extends Error {
  readonly currentMtimeMs: number | null;
  constructor(currentMtimeMs: number | null) {
    super("The file changed on disk since it was read.");
    this.currentMtimeMs = currentMtimeMs;
  }
}

// Saves are serialised per file within this process, so that the conflict check and the rename
// of one save never interleave with another save of the same file.
const locks = new Map<string, Promise<unknown>>();

export async function withFileLock<T>(abs: string, fn: () => T | Promise<T>): Promise<T> {
  const prev = locks.get(abs) ?? Promise.resolve();
  let release!: () => void;
  const mine = new Promise<void>((r) => (release = r));
  const chain = prev.then(() => mine);
  locks.set(abs, chain);
  try {
    await prev.catch(() => undefined);
    return await fn();
  } finally {
    release();
    if (locks.get(abs) === chain) locks.delete(abs);
  }
}

function currentMtime(abs: string): { mtimeMs: number; mode: number } | null {
  try {
    const st = statSync(abs);
    if (!st.isFile()) throw Object.assign(new Error("not a file"), { code: "EISDIR" });
    return { mtimeMs: st.mtimeMs, mode: st.mode & 0o7777 };
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code === "ENOENT") return null;
    throw e;
  }
}

// Writes `content` to `abs` so that a crash at any moment leaves either the old file or the new
// one: the bytes go to a temporary file beside it, are flushed to disk, and the temporary file is
// renamed over the target (an atomic replacement on one file system); then the folder entry is
// flushed too. When `baseMtimeMs` is a number, the file's current modification time must equal it
// (or the save is refused with SaveConflict): someone else saved it since the client read it. A
// file that vanished in the meantime is a conflict as well. The file's permission bits are kept.
export function atomicWrite(abs: string, content: Buffer | string, baseMtimeMs: number | null): number {
  const cur = currentMtime(abs);
  if (baseMtimeMs !== null && (cur === null || cur.mtimeMs !== baseMtimeMs)) {
    throw new SaveConflict(cur?.mtimeMs ?? null);
  }
  const dir = path.dirname(abs);
  const tmp = path.join(dir, `.${path.basename(abs)}.${randomBytes(6).toString("hex")}.tmp`);
  const data = typeof content === "string" ? Buffer.from(content, "utf8") : content;
  const fd = openSync(tmp, constants.O_WRONLY | constants.O_CREAT | constants.O_EXCL | (constants.O_NOFOLLOW ?? 0), cur?.mode ?? 0o644);
  try {
    let off = 0;
    while (off < data.length) off += writeSync(fd, data, off, data.length - off);
    fsyncSync(fd);
  } catch (e) {
    closeSync(fd);
    try {
      unlinkSync(tmp);
    } catch {
      // nothing to clean
    }
    throw e;
  }
  closeSync(fd);
  try {
    renameSync(tmp, abs);
  } catch (e) {
    try {
      unlinkSync(tmp);
    } catch {
      // nothing to clean
    }
    throw e;
  }
  try {
    const dfd = openSync(dir, constants.O_RDONLY);
    try {
      fsyncSync(dfd);
    } finally {
      closeSync(dfd);
    }
  } catch {
    // some systems cannot open or flush a folder; the rename itself is still atomic
  }
  return statSync(abs).mtimeMs;
}
