// Before any browser test: the server bundle from the current server sources, so no test runs
// against a bundle older than the code beside it. A bundle given by OSTRAVINE_SERVER_CJS is used as it is.

import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";

export default function setup(): void {
  if (process.env.OSTRAVINE_SERVER_CJS) return;
  const serverDir = fileURLToPath(new URL("../../server/", import.meta.url));
  const built = spawnSync(process.execPath, ["build.mjs"], { cwd: serverDir, stdio: "inherit" });
  if (built.status !== 0 || !existsSync(`${serverDir}dist/server.cjs`)) {
    throw new Error('building server/dist/server.cjs failed: run "npm ci" in server/ with Node 24 (source scripts/env.sh)');
  }
}
