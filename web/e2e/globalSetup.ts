// Before any browser test: the server bundle from the current server sources, so no test runs
// against a bundle older than the code beside it (a bundle given by OSTRAVINE_SERVER_CJS is used
// as it is), and one production build of the client that every test file serves.

import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import type { TestProject } from "vitest/node";

function buildServer(): void {
  if (process.env.OSTRAVINE_SERVER_CJS) return;
  const serverDir = fileURLToPath(new URL("../../server/", import.meta.url));
  const built = spawnSync(process.execPath, ["build.mjs"], { cwd: serverDir, stdio: "inherit" });
  if (built.status !== 0 || !existsSync(`${serverDir}dist/server.cjs`)) {
    throw new Error('building server/dist/server.cjs failed: run "npm ci" in server/ with Node 24 (source scripts/env.sh)');
  }
}

export default async function setup(project: TestProject): Promise<() => void> {
  buildServer();
  const webRoot = fileURLToPath(new URL("..", import.meta.url));
  const dist = mkdtempSync(join(tmpdir(), "ostravine-dist-"));
  try {
    await build({ root: webRoot, configFile: join(webRoot, "vite.config.ts"), logLevel: "silent", build: { outDir: dist, emptyOutDir: true } });
  } catch (error) {
    rmSync(dist, { recursive: true, force: true });
    throw new Error(`building the client failed: run "npm ci" in web/ with Node 24 (source scripts/env.sh): ${String(error)}`);
  }
  project.provide("clientDist", dist);
  return () => rmSync(dist, { recursive: true, force: true });
}
