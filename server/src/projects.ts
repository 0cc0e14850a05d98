import { realpathSync, statSync, mkdirSync } from "node:fs";
import { basename, isAbsolute, resolve } from "node:path";
import type { Db } from "./db.ts";
import { ApiError } from "./errors.ts";

export interface Project {
  cwd: string;
  displayName: string;
  pinned: boolean;
}

interface ProjectRow {
  cwd: string;
  display_name: string;
  pinned: number;
  position: number;
  hidden: number;
}

// Registered project folders. `cwd` is the folder's real path (links resolved) as recorded when it
// was added; hiding keeps the row (and its threads) but takes it out of the list.
export class ProjectStore {
  constructor(private db: Db) {}

  list(): Project[] {
    return this.db
      .all<ProjectRow>("SELECT * FROM projects WHERE hidden = 0 ORDER BY pinned DESC, position ASC")
      .map(toProject);
  }

  get(cwd: string): Project | undefined {
    const row = this.db.get<ProjectRow>("SELECT * FROM projects WHERE cwd = ? AND hidden = 0", cwd);
    return row ? toProject(row) : undefined;
  }

  // True when cwd is exactly a registered, visible project folder.
  isRegistered(cwd: string): boolean {
    return this.get(cwd) !== undefined;
  }

  // Adds (or un-hides) a project. The folder must exist unless create is true, in which case it is
  // made with its missing parents.
  add(rawCwd: string, create: boolean): Project {
    const cwd = rawCwd.trim();
    if (cwd === "" || cwd.includes("\0")) throw new ApiError(400, "invalidPath", "The folder path is empty or invalid.");
    if (!isAbsolute(cwd)) throw new ApiError(400, "invalidPath", "The folder path must be absolute.");
    const abs = resolve(cwd);
    let st = statOrNull(abs);
    if (!st) {
      if (!create) throw new ApiError(404, "folderNotFound", `The folder ${abs} does not exist.`);
      try {
        mkdirSync(abs, { recursive: true });
      } catch (e) {
        throw new ApiError(400, "folderNotCreated", `Could not create ${abs}: ${(e as Error).message}`);
      }
      st = statOrNull(abs);
    }
    if (!st || !st.isDirectory()) throw new ApiError(400, "notAFolder", `${abs} is not a folder.`);
    const real = realpathSync(abs);
    return this.db.tx(() => {
      const existing = this.db.get<ProjectRow>("SELECT * FROM projects WHERE cwd = ?", real);
      if (existing) {
        if (existing.hidden) {
          const pos = this.nextPosition();
          this.db.run("UPDATE projects SET hidden = 0, position = ? WHERE cwd = ?", pos, real);
        }
      } else {
        this.db.run(
          "INSERT INTO projects(cwd, display_name, pinned, position, hidden) VALUES(?, ?, 0, ?, 0)",
          real,
          basename(real) || real,
          this.nextPosition(),
        );
      }
      return this.get(real)!;
    });
  }

  hide(cwd: string): void {
    const r = this.db.run("UPDATE projects SET hidden = 1, pinned = 0 WHERE cwd = ? AND hidden = 0", cwd);
    if (r.changes === 0) throw new ApiError(404, "projectNotFound", "That project is not in the list.");
  }

  setPinned(cwd: string, pinned: boolean): void {
    const r = this.db.run("UPDATE projects SET pinned = ? WHERE cwd = ? AND hidden = 0", pinned ? 1 : 0, cwd);
    if (r.changes === 0) throw new ApiError(404, "projectNotFound", "That project is not in the list.");
  }

  // cwds must name every visible project exactly once.
  setOrder(cwds: string[]): void {
    this.db.tx(() => {
      const visible = new Set(this.list().map((p) => p.cwd));
      const given = new Set(cwds);
      if (given.size !== cwds.length) throw new ApiError(400, "invalidOrder", "The order names a project twice.");
      if (given.size !== visible.size || cwds.some((c) => !visible.has(c))) {
        throw new ApiError(400, "invalidOrder", "The order must list every project exactly once.");
      }
      cwds.forEach((c, i) => this.db.run("UPDATE projects SET position = ? WHERE cwd = ?", i, c));
    });
  }

  private nextPosition(): number {
    const row = this.db.get<{ p: number | null }>("SELECT MAX(position) AS p FROM projects");
    return (row?.p ?? -1) + 1;
  }
}

function statOrNull(p: string) {
  try {
    return statSync(p);
  } catch {
    return null;
  }
}

function toProject(r: ProjectRow): Project {
  return { cwd: r.cwd, displayName: r.display_name, pinned: r.pinned === 1 };
}
