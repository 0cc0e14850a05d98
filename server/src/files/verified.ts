import { constants, fstatSync, openSync, closeSync, readlinkSync, realpathSync, statSync } from "node:fs";
import { open, type FileHandle } from "node:fs/promises";
import path from "node:path";
import { ApiError } from "../errors.ts";
import { isInside, type Resolved } from "./paths.ts";

// A path checked by resolveInProject can still be swapped for a link (a folder of it replaced
// by a link to somewhere else) before it is opened. So every file the file calls read or write is
// opened first and its real location taken from the open descriptor, which no later swap can move,
// and checked against the project again.

const outside = () => new ApiError(403, "pathOutsideProject", "That path leads outside the project.");

const hasProcFds = (() => {
  try {
    return process.platform === "linux" && statSync("/proc/self/fd").isDirectory();
  } catch {
    return false;
  }
})();

// The real path of what `fd` refers to. Where the system cannot tell (no /proc), the real path of
// `abs` now, accepted only when it is the same file as the one open.
export function realPathOfFd(fd: number, abs: string): string {
  if (hasProcFds) return readlinkSync(`/proc/self/fd/${fd}`);
  const real = realpathSync.native(abs);
  const a = fstatSync(fd);
  const b = statSync(real);
  if (a.dev !== b.dev || a.ino !== b.ino) throw outside();
  return real;
}

function checkInside(r: Resolved, fd: number, abs: string): void {
  let real: string;
  try {
    real = realPathOfFd(fd, abs);
  } catch (e) {
    if (e instanceof ApiError) throw e;
    throw outside();
  }
  if (!isInside(r.root, real)) throw outside();
}

/** Opens the resolved file for reading and makes sure the open file lies inside the project. */
export async function openInside(r: Resolved): Promise<FileHandle> {
  let fh: FileHandle;
  try {
    fh = await open(r.abs, constants.O_RDONLY | (constants.O_NOFOLLOW ?? 0));
  } catch (e) {
    // The last piece became a link after the check.
    if ((e as NodeJS.ErrnoException).code === "ELOOP") throw outside();
    throw e;
  }
  try {
    checkInside(r, fh.fd, r.abs);
  } catch (e) {
    await fh.close();
    throw e;
  }
  return fh;
}

/**
 * Runs `fn` with a path of the resolved file's folder that stays bound to the folder checked here:
 * on Linux the folder's descriptor (/proc/self/fd/N), so a swap after the check cannot redirect
 * the write; elsewhere the checked real path.
 */
export function inCheckedFolder<T>(r: Resolved, fn: (folder: string) => T): T {
  const dir = path.dirname(r.abs);
  let dfd: number;
  try {
    dfd = openSync(dir, constants.O_RDONLY | (constants.O_DIRECTORY ?? 0));
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code === "ENOENT") throw new ApiError(404, "folderNotFound", "The folder of that file does not exist.");
    throw e;
  }
  try {
    checkInside(r, dfd, dir);
    return fn(hasProcFds ? `/proc/self/fd/${dfd}` : dir);
  } finally {
    closeSync(dfd);
  }
}
