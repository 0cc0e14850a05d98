import { accessSync, constants, statSync } from "node:fs";
import { delimiter, isAbsolute, join } from "node:path";

// Finds a command-line agent the way a user's installation is found: an explicit path from the
// environment (OSTRAVINE_<NAME>_PATH) when set, else the first executable of that name on PATH.
// With `envName` null only PATH is searched.
export function findExecutable(name: string, env: NodeJS.ProcessEnv = process.env, envName: string | null = name.toUpperCase()): string | null {
  const configured = envName === null ? undefined : env[`OSTRAVINE_${envName}_PATH`];
  if (configured) return isRunnable(configured) ? configured : null;
  const dirs = (env.PATH ?? "").split(delimiter).filter(Boolean);
  const exts = process.platform === "win32" ? (env.PATHEXT ?? ".EXE;.CMD;.BAT").split(";") : [""];
  for (const dir of dirs) {
    if (!isAbsolute(dir)) continue; // a relative PATH entry would depend on our working directory
    for (const ext of exts) {
      const candidate = join(dir, name + ext.toLowerCase());
      if (isRunnable(candidate)) return candidate;
    }
  }
  return null;
}

function isRunnable(p: string): boolean {
  try {
    if (!statSync(p).isFile()) return false;
    accessSync(p, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}
