// Benchmark (not a test): time from spawn to the readiness line of dist/server.cjs, started as the
// shell starts it, against spawning `node -e 0` to its exit, in the same run. The shell starts the
// server with the same data directory every time (where the compiled code is kept after the first
// start); a fresh directory each time, the very first start, is shown as well.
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

const kept = mkdtempSync(join(tmpdir(), "ostravine-bench-"));

function server(fresh) {
  const dir = fresh ? mkdtempSync(join(tmpdir(), "ostravine-bench-")) : kept;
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
        if (fresh) rmSync(dir, { recursive: true, force: true });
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
const first = [];
await server(false); // the first start with this directory keeps the compiled code
for (let i = 0; i < RUNS; i++) {
  base.push(await baseline());
  srv.push(await server(false));
  first.push(await server(true));
}
rmSync(kept, { recursive: true, force: true });
const b50 = pct(base, 0.5);
const s50 = pct(srv, 0.5);
const f50 = pct(first, 0.5);
console.log(`spawn to readiness (${RUNS} runs of each, interleaved)`);
console.log(`  node -e 0:                  p50 ${b50.toFixed(1)} ms  p90 ${pct(base, 0.9).toFixed(1)} ms`);
console.log(`  server.cjs:                 p50 ${s50.toFixed(1)} ms  p90 ${pct(srv, 0.9).toFixed(1)} ms`);
console.log(`  server.cjs, first start:    p50 ${f50.toFixed(1)} ms  p90 ${pct(first, 0.9).toFixed(1)} ms`);
console.log(`  ratio server/baseline at p50: ${(s50 / b50).toFixed(2)}x (first start ${(f50 / b50).toFixed(2)}x)`);
