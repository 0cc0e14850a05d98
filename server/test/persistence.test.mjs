import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { DatabaseSync } from "node:sqlite";
import { startServer, openEvents, AGENTS_DIR, tempDir } from "./helpers.mjs";

const agentEnv = { PATH: `${AGENTS_DIR}:${process.env.PATH}`, SCRIPTED_AGENT_DELAY_MS: "1" };
const enc = encodeURIComponent;
const withoutLive = (sessions) => sessions.map(({ live, ...rest }) => rest);

test("a restart returns the same projects, sessions, transcripts and preferences", async () => {
  const dataDir = tempDir();
  const a = await startServer({ dataDir, env: agentEnv });
  await a.api("PATCH", "/api/title-settings", { enabled: false }); // no generated titles racing the snapshot
  const dirs = [tempDir("p1-"), tempDir("p2-"), join(tempDir("p3-"), "new", "folder")];
  assert.equal((await a.api("POST", "/api/projects", { cwd: dirs[2] })).body.kind, "folderNotFound");
  const made = await a.api("POST", "/api/projects", { cwd: dirs[2], create: true });
  assert.equal(made.body.project.cwd, dirs[2]);
  assert.ok(existsSync(dirs[2]));
  for (const d of dirs) assert.equal((await a.api("POST", "/api/projects", { cwd: d })).status, 200);
  await a.api("PATCH", "/api/projects/order", { cwds: [dirs[2], dirs[0], dirs[1]] });
  await a.api("PATCH", "/api/projects/pin", { cwd: dirs[1], pinned: true });
  await a.api("DELETE", `/api/projects?cwd=${enc(dirs[0])}`);
  const ev = await openEvents(a);
  const sid = (await a.api("POST", "/api/sessions", { cwd: dirs[2], mode: "project", provider: "codex", approvalMode: "onRequest" })).body.session.sessionId;
  await a.api("POST", "/api/turns", { sessionId: sid, text: "remember me [usage]" });
  await ev.next((e) => e.msg?.method === "turn/completed");
  const chat = (await a.api("POST", "/api/sessions", { cwd: null, mode: "chat", provider: "openrouter", approvalMode: "onRequest" })).body.session.sessionId;
  await a.api("PATCH", `/api/sessions/${enc(chat)}`, { title: "Renamed" });
  await a.api("PATCH", `/api/sessions/${enc(chat)}`, { settled: true });
  await a.api("PATCH", "/api/preferences", { preferences: { theme: "dark", zoom: 1.2, providerModels: { codex: "scripted-deep" }, providerEfforts: { muse: null } } });
  await a.api("PATCH", "/api/title-settings", { modelId: "scripted-deep" });
  ev.close();

  const before = {
    projects: (await a.api("GET", "/api/projects")).body,
    sessions: withoutLive((await a.api("GET", "/api/sessions")).body.sessions),
    transcript: (await a.api("POST", `/api/sessions/${enc(sid)}/resume`, {})).body,
    prefs: (await a.api("GET", "/api/preferences")).body,
    titles: (await a.api("GET", "/api/title-settings")).body,
  };
  assert.deepEqual(before.projects.projects.map((p) => p.cwd), [dirs[1], dirs[2]], "pinned first, then the chosen order; hidden left out");
  await a.stop();

  const b = await startServer({ dataDir, env: agentEnv });
  try {
    assert.deepEqual((await b.api("GET", "/api/projects")).body, before.projects);
    assert.deepEqual(withoutLive((await b.api("GET", "/api/sessions")).body.sessions), before.sessions);
    const t = (await b.api("POST", `/api/sessions/${enc(sid)}/resume`, {})).body;
    assert.deepEqual(t.events, before.transcript.events);
    assert.equal(t.lastSeq, before.transcript.lastSeq);
    assert.deepEqual(t.msp.tokenUsage, { promptTokens: 120, outputTokens: 30, totalTokens: 150 });
    assert.deepEqual((await b.api("GET", "/api/preferences")).body, before.prefs);
    assert.deepEqual(before.prefs.preferences.providerModels, { codex: "scripted-deep" });
    assert.deepEqual((await b.api("GET", "/api/title-settings")).body, { enabled: false, modelId: "scripted-deep" });
    assert.equal((await b.api("GET", "/api/env")).body.persistent, true);
  } finally {
    await b.stop();
    b.cleanup();
  }
});

test("a turn cut off by a kill is recorded as failed on restart, and the queued turn behind it runs", async () => {
  const dataDir = tempDir();
  const a = await startServer({ dataDir, env: agentEnv });
  const cwd = tempDir("p-");
  await a.api("POST", "/api/projects", { cwd });
  const ev = await openEvents(a);
  const sid = (await a.api("POST", "/api/sessions", { cwd, mode: "project", provider: "codex", approvalMode: "onRequest" })).body.session.sessionId;
  const running = (await a.api("POST", "/api/turns", { sessionId: sid, text: "slowly [slow]" })).body;
  await ev.next((e) => e.msg?.method === "item/delta");
  const queued = (await a.api("POST", "/api/turns", { sessionId: sid, text: "afterwards", ifBusy: "queue" })).body;
  assert.equal(queued.disposition, "queued");
  ev.close();
  await a.stop();

  const b = await startServer({ dataDir, env: agentEnv });
  try {
    const ev2 = await openEvents(b);
    let t = (await b.api("POST", `/api/sessions/${enc(sid)}/resume`, {})).body;
    const cut = t.events.find((e) => e.method === "turn/completed" && e.params.turnId === running.turnId);
    assert.equal(cut.params.terminal, "failed");
    assert.equal(cut.params.error.kind, "serverRestarted");
    const items = t.events.filter((e) => e.method.startsWith("item/") && e.params.item?.kind === "agentMessage" && e.params.item.turnId === running.turnId);
    assert.equal(items.at(-1).params.item.status, "failed", "the reply left streaming is ended, not left running");
    assert.ok(t.events.some((e) => e.method === "item/delta" && e.params.itemId === items.at(-1).params.item.itemId), "its streamed text is kept");
    if (!t.events.some((e) => e.method === "turn/completed" && e.params.turnId === queued.turnId)) {
      await ev2.next((e) => e.msg?.method === "turn/completed" && e.msg.params.turnId === queued.turnId);
      t = (await b.api("POST", `/api/sessions/${enc(sid)}/resume`, {})).body;
    }
    const user = t.events.find((e) => e.method === "item/completed" && e.params.item.turnId === queued.turnId && e.params.item.kind === "userMessage");
    assert.equal(user.params.item.text, "afterwards");
    ev2.close();
  } finally {
    await b.stop();
    b.cleanup();
  }
});

test("kill -9 during a burst of writes loses no acknowledged write", async () => {
  const dataDir = tempDir();
  const a = await startServer({ dataDir });
  const acked = { sessions: [], titles: new Map() };
  let stop = false;
  const worker = async (w) => {
    for (let i = 0; !stop; i++) {
      try {
        const r = await a.api("POST", "/api/sessions", { cwd: null, mode: "chat", provider: "openrouter", approvalMode: "onRequest" });
        if (r.status !== 200) continue;
        const id = r.body.session.sessionId;
        acked.sessions.push(id);
        const title = `w${w}-${i}`;
        const t = await a.api("PATCH", `/api/sessions/${enc(id)}`, { title });
        if (t.status === 200) acked.titles.set(id, title);
      } catch {
        return; // the server is gone
      }
    }
  };
  const workers = Array.from({ length: 12 }, (_, w) => worker(w));
  // Killed mid-burst, once enough writes were acknowledged (bounded, so a slow machine still ends).
  for (let waited = 0; acked.sessions.length < 25 && waited < 10_000; waited += 10) await new Promise((r) => setTimeout(r, 10));
  a.proc.kill("SIGKILL");
  stop = true;
  await Promise.all(workers);
  assert.ok(acked.sessions.length > 20, `only ${acked.sessions.length} writes made it before the kill`);

  const b = await startServer({ dataDir });
  try {
    const sessions = new Map((await b.api("GET", "/api/sessions")).body.sessions.map((x) => [x.sessionId, x]));
    for (const id of acked.sessions) assert.ok(sessions.has(id), `acknowledged session ${id} is missing`);
    for (const [id, title] of acked.titles) assert.equal(sessions.get(id).title, title);
  } finally {
    await b.stop();
    b.cleanup();
  }
});

test("a long transcript is cut at a turn's start and marked truncated", async () => {
  const s = await startServer({ env: { ...agentEnv, OSTRAVINE_TRANSCRIPT_LIMIT: "12" } });
  try {
    await s.api("PATCH", "/api/title-settings", { enabled: false });
    const cwd = tempDir("p-");
    await s.api("POST", "/api/projects", { cwd });
    const ev = await openEvents(s);
    const sid = (await s.api("POST", "/api/sessions", { cwd, mode: "project", provider: "codex", approvalMode: "onRequest" })).body.session.sessionId;
    const short = (await s.api("POST", `/api/sessions/${enc(sid)}/resume`, {})).body;
    assert.equal(short.truncated, false);
    for (const text of ["one", "two", "three"]) {
      const { turnId } = (await s.api("POST", "/api/turns", { sessionId: sid, text })).body;
      await ev.next((e) => e.msg?.method === "turn/completed" && e.msg.params.turnId === turnId);
    }
    ev.close();
    const t = (await s.api("POST", `/api/sessions/${enc(sid)}/resume`, {})).body;
    assert.equal(t.truncated, true);
    assert.ok(t.events.length <= 12);
    assert.equal(t.events[0].method, "turn/started");
    assert.equal(t.events.at(-1).seq, t.lastSeq);
  } finally {
    await s.stop();
    s.cleanup();
  }
});

test("after a restart a thread's goal is still in its live status, and its event numbers go on without a gap", async () => {
  const dataDir = tempDir();
  const env = { ...agentEnv, OSTRAVINE_MUSE_PATH: join(AGENTS_DIR, "control-agent.mjs") };
  const a = await startServer({ dataDir, env });
  const cwd = tempDir("p-");
  await a.api("POST", "/api/projects", { cwd });
  const ev = await openEvents(a);
  const sid = (await a.api("POST", "/api/sessions", { cwd, mode: "project", provider: "muse", approvalMode: "onRequest" })).body.session.sessionId;
  const set = await a.api("POST", `/api/sessions/${enc(sid)}/goal`, { action: "set", objective: "Get the tests passing" });
  assert.equal(set.status, 200);
  await ev.next((e) => e.msg?.method === "turn/completed" && e.msg.params.turnId === set.body.turnId);
  const before = (await a.api("POST", `/api/sessions/${enc(sid)}/resume`, {})).body;
  ev.close();
  await a.stop();

  const b = await startServer({ dataDir, env });
  try {
    const listed = (await b.api("GET", "/api/sessions")).body.sessions.find((x) => x.sessionId === sid);
    assert.deepEqual(listed.live.goal, { status: "active", objective: "Get the tests passing", percentComplete: 40 });
    assert.equal((await b.api("POST", `/api/sessions/${enc(sid)}/goal`, { action: "pause" })).status, 200, "the goal can be paused after the restart");
    const t = (await b.api("POST", `/api/sessions/${enc(sid)}/resume`, {})).body;
    const after = t.events.filter((e) => e.seq > before.lastSeq);
    assert.equal(after[0].seq, before.lastSeq + 1);
    assert.equal(after.at(-1).params.goal?.status, "paused");
  } finally {
    await b.stop();
    b.cleanup();
  }
});

test("a database file of the first schema is upgraded in place and keeps its rows", async () => {
  const dataDir = tempDir();
  const cwd = tempDir("p-");
  const old = new DatabaseSync(join(dataDir, "ostravine.db"));
  old.exec(`
    CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
    CREATE TABLE projects (cwd TEXT PRIMARY KEY, display_name TEXT NOT NULL, pinned INTEGER NOT NULL DEFAULT 0,
      position INTEGER NOT NULL, hidden INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE sessions (session_id TEXT PRIMARY KEY, provider TEXT NOT NULL, cwd TEXT, title TEXT NOT NULL,
      title_source TEXT NOT NULL, mode TEXT NOT NULL, model_id TEXT, approval_mode TEXT NOT NULL, effort TEXT,
      created_at TEXT NOT NULL, activity_at TEXT NOT NULL, settled INTEGER NOT NULL DEFAULT 0, settled_at TEXT,
      unsettled_at TEXT, archived INTEGER NOT NULL DEFAULT 0, last_seq INTEGER NOT NULL DEFAULT 0,
      last_terminal TEXT, last_error TEXT);
    CREATE INDEX sessions_activity ON sessions(archived, activity_at DESC);
    CREATE TABLE events (session_id TEXT NOT NULL REFERENCES sessions(session_id) ON DELETE CASCADE,
      seq INTEGER NOT NULL, method TEXT NOT NULL, params TEXT NOT NULL, at INTEGER NOT NULL, item_id TEXT,
      PRIMARY KEY (session_id, seq)) WITHOUT ROWID;
    CREATE INDEX events_item ON events(session_id, item_id) WHERE item_id IS NOT NULL;
    PRAGMA user_version = 1;`);
  old.prepare("INSERT INTO projects VALUES(?, 'p', 0, 0, 0)").run(cwd);
  old.prepare(`INSERT INTO sessions(session_id, provider, cwd, title, title_source, mode, approval_mode, created_at, activity_at, last_seq)
    VALUES('codex:old', 'codex', ?, 'Old thread', 'user', 'project', 'onRequest', '2026-01-02T03:04:05.678Z', '2026-01-02T03:04:05.678Z', 1)`).run(cwd);
  old.prepare(`INSERT INTO events VALUES('codex:old', 1, 'session/goalChanged', '{"goal":{"objective":"Ship it","status":"paused","percentComplete":10}}', 1, NULL)`).run();
  old.close();

  const s = await startServer({ dataDir, env: agentEnv });
  try {
    assert.deepEqual((await s.api("GET", "/api/projects")).body.projects.map((p) => p.cwd), [cwd]);
    const listed = (await s.api("GET", "/api/sessions")).body.sessions;
    assert.deepEqual(listed.map((x) => [x.sessionId, x.title, x.live.goal?.objective]), [["codex:old", "Old thread", "Ship it"]]);
    const ev = await openEvents(s);
    const sent = (await s.api("POST", "/api/turns", { sessionId: "codex:old", text: "hello again" })).body;
    await ev.next((e) => e.msg?.method === "turn/completed" && e.msg.params.turnId === sent.turnId);
    ev.close();
    const t = (await s.api("POST", "/api/sessions/codex%3Aold/resume", {})).body;
    assert.equal(t.events[0].seq, 1);
    assert.ok(t.events.slice(1).every((e) => e.seq > 1));
  } finally {
    await s.stop();
  }
  const db = new DatabaseSync(join(dataDir, "ostravine.db"));
  const version = db.prepare("PRAGMA user_version").get().user_version;
  const tables = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table'").all().map((r) => r.name);
  db.close();
  assert.ok(version > 1);
  for (const name of ["queued_turns", "shell_runs", "attachments", "outputs"]) assert.ok(tables.includes(name), name);
});
