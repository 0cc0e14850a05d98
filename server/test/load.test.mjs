// Many threads at once against one server, as a page with many open threads sends them: every
// request answered, every turn completed once and announced once on the event stream.
import { test } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { realpathSync } from "node:fs";
import { startServer, openEvents, AGENTS_DIR, tempDir } from "./helpers.mjs";

const THREADS = 100;
const TURNS = 5;

// A client that keeps its idle connections open and reuses them, as a browser does.
function poster(server) {
  const agent = new http.Agent({ keepAlive: true });
  const { hostname, port } = new URL(server.url);
  const post = (path, body) =>
    new Promise((resolve, reject) => {
      const payload = JSON.stringify(body);
      const req = http.request(
        { hostname, port, path, method: "POST", agent, headers: { authorization: `Bearer ${server.token}`, "content-type": "application/json", "content-length": Buffer.byteLength(payload) } },
        (res) => {
          let text = "";
          res.setEncoding("utf8");
          res.on("data", (d) => (text += d));
          res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: JSON.parse(text) }));
        },
      );
      req.setTimeout(60_000, () => req.destroy(new Error("no answer within 60 s")));
      req.on("error", reject);
      req.end(payload);
    });
  return { post, close: () => agent.destroy() };
}

test(`${THREADS} threads sending ${TURNS} turns each at once: no request fails, no turn is lost or doubled`, { timeout: 240_000 }, async () => {
  // A reply of five pieces a second apart: a thread's connection then sits idle for about five
  // seconds between its turns, as long as Node keeps an idle connection by default.
  const s = await startServer({ env: { PATH: `${AGENTS_DIR}:${process.env.PATH}`, SCRIPTED_AGENT_DELAY_MS: "1000" } });
  const ev = await openEvents(s);
  const client = poster(s);
  let reader;
  try {
    await ev.next((e) => e.msg?.type === "hello");
    const project = realpathSync(tempDir("ostravine-load-"));
    assert.equal((await s.api("POST", "/api/projects", { cwd: project })).status, 200);
    await s.api("PATCH", "/api/title-settings", { enabled: false });
    const sids = [];
    for (let i = 0; i < THREADS; i++) {
      const r = await client.post("/api/sessions", { cwd: project, mode: "project", provider: "codex", approvalMode: "onRequest" });
      assert.equal(r.status, 200, JSON.stringify(r.body));
      sids.push(r.body.session.sessionId);
    }
    // the server keeps an idle connection for a minute and more, and tells the client so
    assert.equal((await client.post("/api/sessions", {})).headers["keep-alive"], "timeout=65");
    // Completions by turn, read from the event stream as they come.
    const completions = new Set();
    const waiting = new Map();
    let read = 0;
    reader = setInterval(() => {
      for (; read < ev.all.length; read++) {
        const m = ev.all[read].msg;
        if (m?.type !== "msp" || m.method !== "turn/completed") continue;
        completions.add(m.params.turnId);
        waiting.get(m.params.turnId)?.();
      }
    }, 20);
    const completed = (turnId) =>
      new Promise((resolve, reject) => {
        if (completions.has(turnId)) return resolve();
        const t = setTimeout(() => reject(new Error(`turn ${turnId} not completed within 120 s`)), 120_000);
        waiting.set(turnId, () => (clearTimeout(t), resolve()));
      });
    const failures = [];
    const sent = new Map(sids.map((sid) => [sid, []]));
    await Promise.all(
      sids.map(async (sid) => {
        for (let n = 1; n <= TURNS; n++) {
          let r;
          try {
            r = await client.post("/api/turns", { sessionId: sid, text: `turn ${n}` });
          } catch (e) {
            failures.push(`${sid} turn ${n}: ${e.code ?? e.message}`);
            continue;
          }
          if (r.status !== 200) {
            failures.push(`${sid} turn ${n}: ${r.status} ${JSON.stringify(r.body)}`);
            continue;
          }
          sent.get(sid).push(r.body.turnId);
          await completed(r.body.turnId);
        }
      }),
    );
    clearInterval(reader);
    assert.deepEqual(failures, [], `${failures.length} of ${THREADS * TURNS} turn requests failed`);
    for (const [sid, turnIds] of sent) {
      assert.equal(new Set(turnIds).size, TURNS, `${sid}: ${TURNS} distinct turns`);
      const mine = ev.all.filter((e) => e.msg?.type === "msp" && e.msg.sessionId === sid && e.msg.method === "turn/completed").map((e) => e.msg.params);
      assert.deepEqual(mine.map((p) => p.turnId).sort(), [...turnIds].sort(), `${sid}: each turn completed once`);
      assert.ok(mine.every((p) => p.terminal === "completed"), `${sid}: every turn completed`);
    }
  } finally {
    clearInterval(reader);
    client.close();
    ev.close();
    await s.stop();
    s.cleanup();
  }
});
