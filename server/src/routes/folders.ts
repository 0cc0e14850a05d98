import { readdir, stat } from "node:fs/promises";
import { homedir } from "node:os";
import path from "node:path";
import type { RouteModule, ServerContext } from "../context.ts";
import { ApiError } from "../errors.ts";
import { body, query, z } from "../validate.ts";
import { asApiError, projectFolders } from "../files/access.ts";
import { isInside, realLocation, resolveUserPath } from "../files/paths.ts";
import { openInEditor, openWithSystem, OpenFailed } from "../system/opener.ts";

const FOLDER_LIMIT = 5000;

function userPath(typed: string): string {
  try {
    return resolveUserPath(typed === "" ? "~" : typed, homedir());
  } catch (e) {
    asApiError(e);
  }
}

// The real path of `p` when it is a registered project folder or lies inside one; otherwise a
// refusal. Opening hands paths to other programs, so only the user's projects qualify.
function insideProject(ctx: ServerContext, p: string): string {
  let real: string;
  try {
    real = realLocation(p);
  } catch (e) {
    asApiError(e);
  }
  for (const cwd of projectFolders(ctx.db)) {
    let root: string;
    try {
      root = realLocation(cwd);
    } catch {
      continue;
    }
    if (isInside(root, real)) return real;
  }
  throw new ApiError(403, "projectNotRegistered", "Only your project folders and what is inside them can be opened.");
}

async function launch(fn: () => Promise<void>): Promise<void> {
  try {
    await fn();
  } catch (e) {
    if (e instanceof OpenFailed) throw new ApiError(502, "openFailed", e.message);
    throw e;
  }
}

export const folderRoutes: RouteModule = {
  name: "folders",
  register(app, ctx) {
    // The add-project dialog's folder browser: the sub-folders of what the user typed.
    app.get("/api/fs/list", async (c) => {
      const q = query(c, z.object({ path: z.string().default("~") }));
      const directory = userPath(q.path);
      const parentDir = path.dirname(directory);
      const reply = {
        directory,
        parent: parentDir === directory ? "" : parentDir,
        separator: path.sep,
        exists: false,
        entries: [] as { name: string }[],
      };
      let st;
      try {
        st = await stat(directory);
      } catch (e) {
        const code = (e as NodeJS.ErrnoException).code;
        if (code === "ENOENT" || code === "ENOTDIR") return c.json(reply);
        if (code === "EACCES" || code === "EPERM") throw new ApiError(403, "permissionDenied", `${directory} cannot be read: permission denied.`);
        throw e;
      }
      if (!st.isDirectory()) throw new ApiError(400, "notAFolder", `${directory} is a file, not a folder.`);
      let dirents;
      try {
        dirents = await readdir(directory, { withFileTypes: true });
      } catch (e) {
        const code = (e as NodeJS.ErrnoException).code;
        if (code === "EACCES" || code === "EPERM") throw new ApiError(403, "permissionDenied", `${directory} cannot be read: permission denied.`);
        throw e;
      }
      const names: string[] = [];
      for (const d of dirents) {
        if (d.isDirectory()) names.push(d.name);
        else if (d.isSymbolicLink()) {
          try {
            if ((await stat(path.join(directory, d.name))).isDirectory()) names.push(d.name);
          } catch {
            // dangling link
          }
        }
      }
      names.sort((a, b) => a.localeCompare(b, undefined, { sensitivity: "base", numeric: true }));
      reply.exists = true;
      reply.entries = names.slice(0, FOLDER_LIMIT).map((name) => ({ name }));
      return c.json(reply);
    });

    // Shows a folder in the file manager: any existing folder (the add-project dialog offers it for
    // every folder it lists), or the folder of a file inside a project.
    app.post("/api/fs/reveal", async (c) => {
      const b = await body(c, z.object({ path: z.string().min(1) }));
      const typed = userPath(b.path);
      let real;
      let st;
      try {
        real = realLocation(typed);
        st = await stat(real);
      } catch {
        throw new ApiError(404, "folderNotFound", `${typed} does not exist.`);
      }
      const folder = st.isDirectory() ? real : path.dirname(insideProject(ctx, real));
      await launch(() => openWithSystem(folder));
      return c.json({ ok: true });
    });

    // Opens a project in the file manager or the editor.
    app.post("/api/open", async (c) => {
      const b = await body(c, z.object({ cwd: z.string().min(1), target: z.enum(["files", "editor"]) }));
      const folders = projectFolders(ctx.db);
      const cwd = folders.find((f) => f === b.cwd) ?? folders.find((f) => path.resolve(f) === path.resolve(b.cwd));
      if (cwd === undefined) throw new ApiError(403, "projectNotRegistered", "That folder is not one of your projects.");
      const real = insideProject(ctx, cwd);
      try {
        if (!(await stat(real)).isDirectory()) throw new Error();
      } catch {
        throw new ApiError(404, "folderNotFound", `The project folder ${cwd} does not exist.`);
      }
      await launch(() => (b.target === "editor" ? openInEditor(real) : openWithSystem(real)));
      return c.json({ ok: true });
    });
  },
};
