// Benchmark (not a test): GET /api/sessions with 10,000 sessions in the database, p50 and p99 over
// repeated requests, against the time to serialise the same reply once (JSON.stringify of the
// parsed reply, median of five single runs) and GET /api/env on the same server.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { randomUUID } from "node:crypto";
import { DatabaseSync } from "node:sqlite";

const SERVER = join(dirname(fileURLToPath(import.meta.url)), "..", "dist", "server.cjs");
const COUNT = Number(process.env.BENCH_SESSIONS ?? 10_000);
const REQUESTS = Number(process.env.BENCH_REQUESTS ?? 200);

function start(dir, token) {
  const p = spawn(process.execPath, [SERVER, "--port", "0", "--data-dir", dir], {
    env: { ...process.env, OSTRAVINE_SERVER_TOKEN: token },
    stdio: ["ignore", "pipe", "inherit"],
  });
  return new Promise((resolve) => p.stdout.once("data", (d) => resolve({ p, url: "http://" + String(d).split("http://")[1].trim() })));
}
const stop = ({ p }) => new Promise((r) => { p.on("exit", r); p.kill("SIGKILL"); });

const dir = mkdtempSync(join(tmpdir(), "ostravine-bench-"));
const token = randomUUID();
await stop(await start(dir, token)); // creates the schema

const db = new DatabaseSync(join(dir, "ostravine.db"));
const insert = db.prepare(`INSERT INTO sessions(session_id, provider, cwd, title, title_source, mode, model_id, approval_mode,
  created_at, activity_at, last_terminal) VALUES(?, 'codex', ?, ?, 'prompt', 'project', 'scripted-fast', 'onRequest', ?, ?, 'completed')`);
db.exec("BEGIN");
const t0 = Date.UTC(2026, 0, 1);
for (let i = 0; i < COUNT; i++) {
  const at = new Date(t0 + i * 60_000).toISOString();
  insert.run(`codex:${randomUUID()}`, `/home/user/project-${i % 40}`, `Thread number ${i}: refactor the module and fix the tests`, at, at);
}
db.exec("COMMIT");
db.close();

const srv = await start(dir, token);
const headers = { authorization: `Bearer ${token}` };
// Each reply is read to its end as it streams in (not kept), so that the figures are the server's.
async function measure(path) {
  const times = [];
  let bytes = 0;
  for (let i = 0; i < REQUESTS + 10; i++) {
    const t = process.hrtime.bigint();
    const res = await fetch(srv.url + path, { headers });
    let n = 0;
    for await (const chunk of res.body) n += chunk.byteLength;
    const ms = Number(process.hrtime.bigint() - t) / 1e6;
    if (i >= 10) times.push(ms); // warm-up excluded
    bytes = n;
  }
  times.sort((a, b) => a - b);
  const q = (x) => times[Math.min(times.length - 1, Math.floor(x * times.length))];
  return { p50: q(0.5), p99: q(0.99), bytes };
}

// The time to serialise the same reply once: JSON.stringify of the parsed reply, median of 5 runs.
async function serialiseOnce(path) {
  const value = await (await fetch(srv.url + path, { headers })).json();
  const runs = [];
  for (let i = 0; i < 5; i++) {
    const t = process.hrtime.bigint();
    JSON.stringify(value);
    runs.push(Number(process.hrtime.bigint() - t) / 1e6);
  }
  return runs.sort((a, b) => a - b)[2];
}
const env = await measure("/api/env");
const list = await measure("/api/sessions");
list.serialise = await serialiseOnce("/api/sessions");
await stop(srv);
rmSync(dir, { recursive: true, force: true });
console.log(`GET /api/sessions with ${COUNT} sessions (${REQUESTS} requests, ${(list.bytes / 1e6).toFixed(2)} MB each)`);
console.log(`  /api/env baseline:  p50 ${env.p50.toFixed(2)} ms  p99 ${env.p99.toFixed(2)} ms`);
console.log(`  /api/sessions:      p50 ${list.p50.toFixed(2)} ms  p99 ${list.p99.toFixed(2)} ms`);
console.log(`  serialise once:     ${list.serialise.toFixed(2)} ms`);
console.log(`  ratio sessions/serialise-once at p50: ${(list.p50 / list.serialise).toFixed(2)}x, at p99: ${(list.p99 / list.serialise).toFixed(2)}x`);
console.log(`  ratio sessions/env at p50: ${(list.p50 / env.p50).toFixed(1)}x, at p99: ${(list.p99 / env.p99).toFixed(1)}x`);
