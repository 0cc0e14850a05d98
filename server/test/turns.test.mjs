import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, openEvents, AGENTS_DIR, tempDir } from "./helpers.mjs";

let s, ev, project;
before(async () => {
  s = await startServer({
    env: { PATH: `${AGENTS_DIR}:${process.env.PATH}`, SCRIPTED_AGENT_DELAY_MS: "2", OSTRAVINE_ANTIGRAVITY_PATH: "/nonexistent/antigravity" },
  });
  ev = await openEvents(s);
  await ev.next((e) => e.msg?.type === "hello");
  project = tempDir("ostravine-project-");
  assert.equal((await s.api("POST", "/api/projects", { cwd: project })).status, 200);
  assert.equal((await s.api("PATCH", "/api/title-settings", { enabled: false })).status, 200);
});
after(async () => { ev.close(); await s.stop(); s.cleanup(); });

async function newSession(provider = "codex", approvalMode = "onRequest") {
  const r = await s.api("POST", "/api/sessions", { cwd: project, mode: "project", provider, approvalMode });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body.session.sessionId;
}
const send = (sessionId, text, extra = {}) => s.api("POST", "/api/turns", { sessionId, text, ...extra });
const msp = (sid, method, pred = () => true) => (e) => e.msg?.type === "msp" && e.msg.sessionId === sid && e.msg.method === method && pred(e.msg.params);
const resume = async (sid) => (await s.api("POST", `/api/sessions/${encodeURIComponent(sid)}/resume`, {})).body;

test("a turn streams item events with rising per-session sequence numbers; the transcript carries the last one", async () => {
  const sid = await newSession();
  assert.match(sid, /^codex:/);
  const r = await send(sid, "hello   there");
  assert.equal(r.status, 200);
  assert.equal(r.body.disposition, "started");
  const done = await ev.next(msp(sid, "turn/completed"));
  assert.equal(done.msg.params.turnId, r.body.turnId);
  assert.equal(done.msg.params.terminal, "completed");
  assert.equal(typeof done.msg.params.durationMs, "number");
  const mine = ev.all.filter((e) => e.msg?.type === "msp" && e.msg.sessionId === sid).map((e) => e.msg);
  mine.forEach((m, i) => assert.equal(m.seq, i + 1, "seq rises by one per event of the session"));
  assert.ok(mine.every((m) => typeof m.at === "number"));
  const methods = mine.map((m) => m.method);
  for (const m of ["session/started", "turn/started", "item/started", "item/delta", "item/completed"]) assert.ok(methods.includes(m), m);
  const user = mine.find((m) => m.method === "item/completed" && m.params.item.kind === "userMessage").params.item;
  assert.equal(user.turnId, r.body.turnId);
  assert.equal(user.text, "hello   there");
  const started = mine.find((m) => m.method === "turn/started");
  assert.equal(started.params.turnId, r.body.turnId);

  const t = await resume(sid);
  assert.equal(t.lastSeq, done.msg.seq);
  assert.ok(t.events.every((e) => e.seq <= t.lastSeq));
  assert.ok(!t.events.some((e) => e.method === "item/delta"), "deltas of completed items are folded into their completion");
  const reply = t.events.find((e) => e.method === "item/completed" && e.params.item.kind === "agentMessage");
  assert.match(reply.params.item.text, /^Hello from codex\. You said: hello {3}there$/);
  assert.deepEqual(t.pending, { approvals: [], userInputs: [] });
  assert.equal(t.msp.activeTurnId, null);
  assert.equal(t.session.sessionId, sid);
  assert.equal(t.session.title, "hello there");
  assert.match(t.session.activityAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.equal(t.session.live.lastTerminal, "completed");
  const listed = (await s.api("GET", "/api/sessions")).body.sessions.find((x) => x.sessionId === sid);
  assert.deepEqual(listed, t.session, "the list and the transcript describe an idle session alike");
});

test("a completion without its text keeps the streamed pieces in the transcript", async () => {
  const sid = await newSession();
  await send(sid, "short [terse]");
  await ev.next(msp(sid, "turn/completed"));
  const t = await resume(sid);
  const reply = t.events.find((e) => e.method === "item/completed" && e.params.item.kind === "agentMessage").params.item;
  assert.equal(reply.text, undefined);
  const pieces = t.events.filter((e) => e.method === "item/delta" && e.params.itemId === reply.itemId).map((e) => e.params.delta);
  assert.equal(pieces.join(""), "Hello from codex. You said: short [terse]");
});

test("an approval round trip, with stale, unknown, invalid and repeated decisions refused by kind", async () => {
  const sid = await newSession();
  await send(sid, "run it [approval]");
  const req = (await ev.next(msp(sid, "approval/requested"))).msg.params;
  assert.equal(req.sessionId, sid);
  const status = await ev.next((e) => e.msg?.type === "session-status" && e.msg.sessionId === sid && e.msg.live.pendingApprovals === 1);
  assert.ok(status.msg.live.activeTurnId);
  assert.equal((await resume(sid)).pending.approvals[0].approvalId, req.approvalId);
  const decide = (extra) => s.api("POST", "/api/approvals/decide", { sessionId: sid, approvalId: req.approvalId, requirementId: req.currentRequirementId, choiceId: "allow-once", feedback: null, ...extra });
  for (const [extra, status, kind] of [
    [{ requirementId: "req-0" }, 409, "approvalRequirementStale"],
    [{ approvalId: "no-such" }, 404, "approvalNotFound"],
    [{ choiceId: "no-such" }, 400, "invalidChoice"],
    [{ sessionId: "codex:missing" }, 404, "sessionNotFound"],
  ]) {
    const r = await decide(extra);
    assert.equal(r.status, status, JSON.stringify(extra));
    assert.equal(r.body.kind, kind);
  }
  assert.equal((await decide({})).status, 200);
  const resolved = await ev.next(msp(sid, "approval/resolved"));
  assert.equal(resolved.msg.params.decision, "approved");
  const tool = await ev.next(msp(sid, "item/completed", (p) => p.item.kind === "toolCall"));
  assert.equal(tool.msg.params.item.status, "completed");
  await ev.next(msp(sid, "turn/completed"));
  const again = await decide({});
  assert.equal(again.status, 409);
  assert.equal(again.body.kind, "approvalAlreadyResolved");
});

test("a question is answered once; bad answers are refused", async () => {
  const sid = await newSession();
  await send(sid, "ask me [question]");
  const req = (await ev.next(msp(sid, "userInput/requested"))).msg.params;
  assert.equal(req.userInputId, req.itemId);
  const answer = (answers) => s.api("POST", "/api/user-input/answer", { sessionId: sid, userInputId: req.userInputId, answers });
  for (const bad of [[{ questionId: "q1", selectedLabel: "Green" }], [{ questionId: "q9", freeText: "x" }], [{ questionId: "q1" }], [{ questionId: "q1", selectedLabels: ["Red", "Blue"] }]]) {
    const r = await answer(bad);
    assert.equal(r.status, 400, JSON.stringify(bad));
    assert.equal(r.body.kind, "invalidAnswer");
  }
  assert.equal((await answer([{ questionId: "q1", selectedLabel: "Blue" }])).status, 200);
  const settled = await ev.next(msp(sid, "userInput/settled"));
  assert.deepEqual(settled.msg.params.answers, [{ questionId: "q1", selectedLabel: "Blue" }]);
  const reply = await ev.next(msp(sid, "item/completed", (p) => p.item.kind === "agentMessage"));
  assert.equal(reply.msg.params.item.text, "You chose Blue.");
  const again = await s.api("POST", "/api/user-input/cancel", { sessionId: sid, userInputId: req.userInputId });
  assert.equal(again.status, 409);
  assert.equal(again.body.kind, "userInputAlreadySettled");
});

test("interrupt ends a running turn as cancelled", async () => {
  const sid = await newSession("muse");
  assert.doesNotMatch(sid, /:/, "Muse ids carry no provider prefix");
  const r = await send(sid, "take your time [slow]");
  await ev.next(msp(sid, "item/delta"));
  assert.deepEqual((await s.api("POST", "/api/turns/interrupt", { sessionId: sid, turnId: r.body.turnId })).body, { interrupted: true });
  const done = await ev.next(msp(sid, "turn/completed"));
  assert.equal(done.msg.params.terminal, "cancelled");
  const closed = ev.all.find((e) => e.msg?.sessionId === sid && e.msg.method === "item/completed" && e.msg.params.item.kind === "agentMessage");
  assert.equal(closed.msg.params.item.status, "cancelled", "the reply the agent left streaming ends with the turn");
  assert.ok(closed.msg.seq < done.msg.seq);
  assert.match(closed.msg.params.item.text, /^(Working slowly\. )+/);
  const t = await resume(sid);
  const kept = t.events.filter((e) => e.params.itemId === closed.msg.params.item.itemId || e.params.item?.itemId === closed.msg.params.item.itemId);
  assert.equal(kept.at(-1).params.item.text, closed.msg.params.item.text, "the transcript keeps the streamed text");
  await ev.next((e) => e.msg?.type === "session-status" && e.msg.sessionId === sid && e.msg.live.activeTurnId === null);
  assert.deepEqual((await s.api("POST", "/api/turns/interrupt", { sessionId: sid })).body, { interrupted: false });
});

test("queue and steer dispositions, unqueue, and the queued turn starting after the running one", async () => {
  const sid = await newSession();
  const first = await send(sid, "long job [slow]");
  await ev.next(msp(sid, "item/delta"));
  const queued = await send(sid, "then this", { ifBusy: "queue" });
  assert.equal(queued.body.disposition, "queued");
  const dropped = await send(sid, "never mind this", { ifBusy: "queue" });
  const steered = await send(sid, "also  mind the tests", { ifBusy: "steer" });
  assert.deepEqual(steered.body, { turnId: first.body.turnId, disposition: "steered" });
  const steerItem = await ev.next(msp(sid, "item/completed", (p) => p.item.kind === "userMessage" && p.item.steered === true));
  assert.equal(steerItem.msg.params.item.turnId, first.body.turnId);
  await ev.next(msp(sid, "item/completed", (p) => p.item.text === "Noted: also  mind the tests"));

  assert.equal((await s.api("POST", "/api/turns/unqueue", { sessionId: sid, turnId: dropped.body.turnId })).status, 200);
  await ev.next(msp(sid, "turn/unqueued", (p) => p.turnId === dropped.body.turnId));
  const twice = await s.api("POST", "/api/turns/unqueue", { sessionId: sid, turnId: dropped.body.turnId });
  assert.equal(twice.status, 409);

  await s.api("POST", "/api/turns/interrupt", { sessionId: sid });
  await ev.next(msp(sid, "turn/completed", (p) => p.turnId === first.body.turnId));
  await ev.next(msp(sid, "turn/started", (p) => p.turnId === queued.body.turnId));
  const done = await ev.next(msp(sid, "turn/completed", (p) => p.turnId === queued.body.turnId));
  assert.equal(done.msg.params.terminal, "completed");
  assert.ok(!ev.all.some((e) => e.msg?.method === "turn/started" && e.msg.params.turnId === dropped.body.turnId));
});

test("failing turns: an agent error, an agent that exits, and a missing agent", async () => {
  const cases = [
    ["codex", "please [fail]", "agentError", /failed on purpose/],
    ["codex", "please [crash]", "agentExited", /exited with code 3.*crashing on purpose/],
    ["antigravity", "hello", "agentMissing", /Antigravity CLI is not installed/],
  ];
  for (const [provider, text, kind, message] of cases) {
    const sid = await newSession(provider);
    await send(sid, text);
    const done = await ev.next(msp(sid, "turn/completed"));
    assert.equal(done.msg.params.terminal, "failed", text);
    assert.equal(done.msg.params.error.kind, kind);
    assert.match(done.msg.params.error.message, message);
    const session = (await s.api("GET", "/api/sessions")).body.sessions.find((x) => x.sessionId === sid);
    assert.equal(session.live.lastTerminal, "failed");
  }
  const muse = await newSession("muse");
  await send(muse, "please [crash]");
  const host = await ev.next((e) => e.msg?.type === "host");
  assert.equal(host.msg.state, "exited");
  assert.match(host.msg.message, /Muse CLI exited with code 3/);
  // The next turn that completes tells the client the host works again.
  await send(muse, "hello again");
  const recovered = await ev.next((e) => e.msg?.type === "host" && e.msg.state === "ready");
  assert.equal(recovered.msg.message, "");
  const providers = (await s.api("GET", "/api/providers?refresh=true")).body.providers;
  assert.deepEqual(providers.map((p) => p.id), ["codex", "muse", "antigravity", "quorvex", "openrouter"]);
  assert.equal(providers.find((p) => p.id === "antigravity").setup.installed, false);
  assert.equal(providers.find((p) => p.id === "codex").setup.installed, true);
});

test("allowAll threads take the plain allow choice by themselves; models come from the agent", async () => {
  const sid = await newSession("codex", "allowAll");
  await send(sid, "go [approval]");
  const resolved = await ev.next(msp(sid, "approval/resolved"));
  assert.equal(resolved.msg.params.choiceId, "allow-once");
  assert.equal(resolved.msg.params.resolvedBy, "mode");
  await ev.next(msp(sid, "turn/completed"));
  const models = (await s.api("GET", `/api/models?sessionId=${encodeURIComponent(sid)}`)).body.models;
  assert.deepEqual(models.map((m) => m.modelId), ["scripted-fast", "scripted-deep"]);
  const bad = await s.api("POST", `/api/sessions/${encodeURIComponent(sid)}/model`, { model: { modelId: "gpt-nonexistent" } });
  assert.equal(bad.body.kind, "unknownModel");
  assert.equal((await s.api("POST", `/api/sessions/${encodeURIComponent(sid)}/model`, { model: { modelId: "scripted-deep" } })).status, 200);
  await ev.next(msp(sid, "session/modelChanged", (p) => p.modelId === "scripted-deep"));
});

test("with titles on, the Muse agent names the thread once; with titles off the first prompt stays", async () => {
  assert.deepEqual((await s.api("PATCH", "/api/title-settings", { enabled: true, modelId: "scripted-fast" })).body, { enabled: true, modelId: "scripted-fast" });
  const named = await newSession();
  await send(named, "fix the flaky login test please");
  let title;
  for (let i = 0; i < 50 && !title?.startsWith("About"); i++) {
    title = (await s.api("GET", "/api/sessions")).body.sessions.find((x) => x.sessionId === named).title;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.equal(title, "About fix the flaky login (scripted-fast)");
  const session = (await s.api("GET", "/api/sessions")).body.sessions.find((x) => x.sessionId === named);
  assert.equal(session.titleSource, "generated");

  assert.equal((await s.api("PATCH", "/api/title-settings", { enabled: false })).status, 200);
  const plain = await newSession();
  await send(plain, "keep   my words");
  await ev.next(msp(plain, "turn/completed"));
  await new Promise((r) => setTimeout(r, 300));
  const kept = (await s.api("GET", "/api/sessions")).body.sessions.find((x) => x.sessionId === plain);
  assert.deepEqual([kept.title, kept.titleSource], ["keep my words", "prompt"]);
});
