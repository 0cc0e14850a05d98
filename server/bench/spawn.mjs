// Benchmark (not a test): time from spawn to the readiness line of dist/server.cjs, started as the
// shell starts it, against spawning `node -e 0` to its exit, in the same run.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { randomUUID } from "node:crypto";

const SERVER = join(dirname(fileURLToPath(import.meta.url)), "..", "dist", "server.cjs");
const RUNS = Number(process.env.BENCH_RUNS ?? 20);

function baseline() {
  const t0 = process.hrtime.bigint();
  return new Promise((resolve) => {
    const p = spawn(process.execPath, ["-e", "0"], { stdio: "ignore" });
    p.on("exit", () => resolve(Number(process.hrtime.bigint() - t0) / 1e6));
  });
}

function server() {
  const dir = mkdtempSync(join(tmpdir(), "ostravine-bench-"));
  const t0 = process.hrtime.bigint();
  return new Promise((resolve) => {
    const p = spawn(process.execPath, [SERVER, "--port", "0", "--data-dir", dir], {
      env: { ...process.env, OSTRAVINE_SERVER_TOKEN: randomUUID() },
      stdio: ["ignore", "pipe", "ignore"],
    });
    p.stdout.once("data", () => {
      const ms = Number(process.hrtime.bigint() - t0) / 1e6;
      p.kill("SIGKILL");
      p.on("exit", () => {
        rmSync(dir, { recursive: true, force: true });
        resolve(ms);
      });
    });
  });
}

const pct = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

const base = [];
const srv = [];
for (let i = 0; i < RUNS; i++) {
  base.push(await baseline());
  srv.push(await server());
}
const b50 = pct(base, 0.5);
const s50 = pct(srv, 0.5);
console.log(`spawn to readiness (${RUNS} runs, fresh data directory each)`);
console.log(`  node -e 0:   p50 ${b50.toFixed(1)} ms  p90 ${pct(base, 0.9).toFixed(1)} ms`);
console.log(`  server.cjs:  p50 ${s50.toFixed(1)} ms  p90 ${pct(srv, 0.9).toFixed(1)} ms`);
console.log(`  ratio server/baseline at p50: ${(s50 / b50).toFixed(2)}x`);
