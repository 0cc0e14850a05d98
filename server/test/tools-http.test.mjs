// Shell runs, attachments, output pages, usage, skills, clone and the thread controls (fork,
// compact, goal, tasks, subagents, workflows) over real HTTP against dist/server.cjs, with the
// scripted agents of test/agents.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, mkdirSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { startServer, openEvents, AGENTS_DIR, tempDir } from "./helpers.mjs";

let s, ev, project, base, gitLog;

function fakeGit() {
  // Stands in for git: records its arguments; "slow" addresses take 8 s, "missing" ones fail.
  // The server waits 4 s for a clone: long enough for a quick one on a loaded machine.
  gitLog = join(base, "git-args.jsonl");
  const git = join(base, "git");
  writeFileSync(git, `#!/usr/bin/env node
const fs = require("fs"), path = require("path");
const args = process.argv.slice(2);
fs.appendFileSync(${JSON.stringify(gitLog)}, JSON.stringify(args) + "\\n");
const url = args[args.indexOf("--") + 1], target = args[args.indexOf("--") + 2];
if (url.includes("missing")) { process.stderr.write("Cloning into 'x'...\\nfatal: repository 'https://me:hunter2@example.com/missing.git/' not found\\n"); process.exit(128); }
setTimeout(() => { fs.mkdirSync(path.join(target, ".git"), { recursive: true }); fs.writeFileSync(path.join(target, "README.md"), "cloned"); }, url.includes("slow") ? 8000 : 0);
`);
  chmodSync(git, 0o755);
  return git;
}

before(async () => {
  base = tempDir("ostravine-tools-");
  project = join(base, "proj");
  mkdirSync(join(project, ".muse", "skills", "review"), { recursive: true });
  writeFileSync(join(project, ".muse", "skills", "review", "SKILL.md"), "---\nname: team:review\ndescription: Review the diff.\nactivation: user-invocable-only\n---\nRead every changed line.\n");
  s = await startServer({
    env: {
      PATH: `${AGENTS_DIR}:${process.env.PATH}`,
      HOME: join(base, "home"),
      SHELL: "/bin/bash",
      SCRIPTED_AGENT_DELAY_MS: "1",
      OSTRAVINE_MUSE_PATH: join(AGENTS_DIR, "control-agent.mjs"),
      OSTRAVINE_GIT_PATH: fakeGit(),
      OSTRAVINE_CLONE_WAIT_MS: "4000",
      OSTRAVINE_SHELL_TIMEOUT_MS: "1500",
    },
  });
  ev = await openEvents(s);
  await ev.next((e) => e.msg?.type === "hello");
  const added = await s.api("POST", "/api/projects", { cwd: project });
  assert.equal(added.status, 200);
  project = added.body.project.cwd;
});
after(async () => { ev.close(); await s.stop(); s.cleanup(); });

const enc = encodeURIComponent;
const newSession = async (provider = "muse", extra = {}) => {
  const r = await s.api("POST", "/api/sessions", { cwd: project, mode: "project", provider, approvalMode: "onRequest", ...extra });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body.session.sessionId;
};
const msp = (sid, method, pred = () => true) => (e) => e.msg?.type === "msp" && e.msg.sessionId === sid && e.msg.method === method && pred(e.msg.params);
const itemEvent = (sid, pred) => (e) => e.msg?.type === "msp" && e.msg.sessionId === sid && e.msg.method.startsWith("item/") && e.msg.params.item && pred(e.msg.params.item);
async function turn(sid, text) {
  const r = await s.api("POST", "/api/turns", { sessionId: sid, text });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body.turnId;
}
const finished = (sid, turnId) => ev.next(msp(sid, "turn/completed", (p) => p.turnId === turnId));
const post = (sid, what, b) => s.api("POST", `/api/sessions/${enc(sid)}/${what}`, b);

test("shell runs: the user's shell in the project folder, output, exit code, duration, kept and pushed", async () => {
  const sid = await newSession("codex");
  const r = await post(sid, "shell-proxy", { command: 'echo "in $(pwd) via $0"; sleep 0.1; echo oops >&2; sleep 0.1; echo "token=[$OSTRAVINE_SERVER_TOKEN]"; exit 3' });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  const run = r.body.run;
  assert.equal(run.output, `in ${project} via /bin/bash\noops\ntoken=[]\n`);
  assert.equal(run.exitCode, 3);
  assert.equal(typeof run.durationMs, "number");
  assert.equal(run.truncated, false);
  assert.ok(!Number.isNaN(Date.parse(run.at)));
  const pushed = await ev.next((e) => e.msg?.type === "shell-run" && e.msg.sessionId === sid);
  assert.deepEqual(pushed.msg.run, run);

  const big = (await post(sid, "shell-proxy", { command: "seq 1 100000; echo LAST" })).body.run;
  assert.equal(big.truncated, true);
  assert.ok(big.output.endsWith("99999\n100000\nLAST\n"));
  assert.ok(Buffer.byteLength(big.output) <= 128 * 1024);

  const slow = (await post(sid, "shell-proxy", { command: "echo started; sleep 30" })).body.run;
  assert.equal(slow.exitCode, null);
  assert.match(slow.output, /^started\n\[stopped after 2 s\]$/);
  assert.ok(slow.durationMs < 10_000);

  const transcript = (await post(sid, "resume", {})).body;
  assert.deepEqual(transcript.shellRuns.map((x) => x.id), [run.id, big.id, slow.id]);
  assert.ok(!s.stderr.includes("OSTRAVINE_SERVER_TOKEN") && !s.stderr.includes("100000"));

  const chat = (await s.api("POST", "/api/sessions", { cwd: null, mode: "chat", provider: "codex", approvalMode: "onRequest" })).body.session.sessionId;
  const refused = [await post(chat, "shell-proxy", { command: "ls" }), await post(sid, "shell-proxy", { command: "  " }), await post("codex:nope", "shell-proxy", { command: "ls" })];
  assert.deepEqual(refused.map((x) => [x.status, x.body.kind]), [[400, "noProject"], [400, "invalidBody"], [404, "sessionNotFound"]]);
});

test("attachments are stored with the message and served back inertly, with the cookie session", async () => {
  const sid = await newSession("codex");
  const png = Buffer.from("89504e470d0a1a0a", "hex");
  const r = await s.api("POST", "/api/turns", {
    sessionId: sid,
    text: "look",
    attachments: [
      { name: "shot.png", mediaType: "image/png", base64: png.toString("base64"), width: 2, height: 1 },
      { name: "../../evil.html", mediaType: "text/html", base64: Buffer.from("<script>alert(1)</script>").toString("base64") },
    ],
  });
  assert.equal(r.status, 200, JSON.stringify(r.body));
  const [img, page] = r.body.attachments;
  assert.deepEqual({ ...img, id: typeof img.id, url: img.url.startsWith("/api/attachments/") }, { id: "string", turnId: r.body.turnId, name: "shot.png", mediaType: "image/png", kind: "image", url: true, width: 2, height: 1 });
  assert.equal(page.name, "evil.html");
  assert.equal(page.kind, "file");
  await finished(sid, r.body.turnId);

  const auth = await fetch(`${s.url}/api/auth`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ token: s.token }) });
  const cookie = auth.headers.get("set-cookie").split(";")[0];
  const got = await fetch(s.url + img.url, { headers: { cookie } });
  assert.equal(got.status, 200);
  assert.deepEqual(Buffer.from(await got.arrayBuffer()), png);
  assert.equal(got.headers.get("content-type"), "image/png");
  assert.equal(got.headers.get("x-content-type-options"), "nosniff");
  assert.equal(got.headers.get("content-security-policy"), "sandbox");
  const html = await fetch(s.url + page.url, { headers: { cookie } });
  assert.equal(html.headers.get("content-type"), "text/plain; charset=utf-8");
  assert.match(html.headers.get("content-disposition"), /^attachment;/);
  assert.equal((await fetch(s.url + img.url)).status, 401);
  assert.equal((await s.api("GET", "/api/attachments/att-nope")).status, 404);

  const transcript = (await post(sid, "resume", {})).body;
  assert.deepEqual(transcript.attachments.map((a) => a.id), [img.id, page.id]);
});

test("long tool output is kept whole and paged; the transcript holds its start", async () => {
  const sid = await newSession();
  const tid = await turn(sid, "[bigoutput]");
  const done = await ev.next(itemEvent(sid, (i) => i.itemId === `${tid}-big` && i.status === "completed"));
  const item = done.msg.params.item;
  const full = "y€\n".repeat(50_000);
  assert.equal(item.truncated, true);
  assert.equal(Buffer.byteLength(item.visibleOutput) <= 64 * 1024 && full.startsWith(item.visibleOutput), true);
  assert.deepEqual(item.outputRef, { id: item.outputRef.id, byteLen: Buffer.byteLength(full), availability: "available" });
  await finished(sid, tid);
  let text = "";
  let offset = 0;
  for (let pages = 0; pages < 10; pages++) {
    const r = await s.api("GET", `/api/sessions/${enc(sid)}/output?${new URLSearchParams({ itemId: item.itemId, outputRef: item.outputRef.id, offset: String(offset) })}`);
    assert.equal(r.status, 200);
    const o = r.body.output;
    assert.equal(o.offsetBytes, offset);
    text += o.content;
    offset = o.offsetBytes + o.byteLen;
    if (o.eof || o.byteLen === 0) break;
  }
  assert.equal(text, full);
  const bad = [
    await s.api("GET", `/api/sessions/${enc(sid)}/output?itemId=${item.itemId}&outputRef=nope&offset=0`),
    await s.api("GET", `/api/sessions/${enc(sid)}/output?itemId=${item.itemId}&outputRef=${item.outputRef.id}&offset=-1`),
    await s.api("GET", `/api/sessions/muse-unknown/output?itemId=${item.itemId}&outputRef=${item.outputRef.id}&offset=0`),
  ];
  assert.deepEqual(bad.map((r) => [r.status, r.body.kind]), [[404, "outputNotFound"], [400, "invalidQuery"], [404, "sessionNotFound"]]);
});

test("usage report sums the recorded model calls of the range", async () => {
  const sid = await newSession("codex");
  for (let i = 0; i < 2; i++) await finished(sid, await turn(sid, `count [usage] ${i}`));
  const r = await s.api("GET", "/api/usage?days=7");
  assert.equal(r.status, 200);
  assert.match(r.body.since, /^\d{4}-\d{2}-\d{2}T00:00:00\.000Z$/);
  const b = r.body.buckets.find((x) => x.modelId === "scripted-fast");
  assert.deepEqual([b.day, b.calls, b.promptTokens, b.cachedTokens, b.outputTokens], [new Date().toISOString().slice(0, 10), 2, 240, 40, 60]);
  const t = r.body.threads.find((x) => x.sessionId === sid);
  assert.deepEqual([t.calls, t.promptTokens, t.outputTokens, t.cachedTokens, t.cwd, t.modelIds, t.title], [2, 240, 60, 40, project, ["scripted-fast"], "count [usage] 0"]);
  assert.equal(r.body.totals.unpricedCalls >= 2, true);
  for (const bad of ["days=91", "days=-1", "days=abc"]) assert.equal((await s.api("GET", `/api/usage?${bad}`)).status, 400, bad);
  assert.equal((await s.api("GET", "/api/usage")).body.days, 30);
});

test("skills of a project and their bodies", async () => {
  const r = await s.api("GET", `/api/slash?cwd=${enc(project)}`);
  assert.deepEqual(r.body, { skills: [{ id: "review", name: "team:review", description: "Review the diff.", activation: "user-invocable-only", scope: "project" }], error: null });
  assert.deepEqual((await s.api("GET", `/api/slash/skill?cwd=${enc(project)}&id=review`)).body, { body: "Read every changed line." });
  assert.equal((await s.api("GET", `/api/slash/skill?cwd=${enc(project)}&id=..%2Freview`)).status, 404);
  assert.equal((await s.api("GET", `/api/slash?cwd=${enc(base)}`)).status, 403);
});

test("clone: address rules, -- before the address, empty target, and a clone that outlives the wait", async () => {
  const home = join(base, "home");
  const bad = ["http://example.com/a.git", "git://example.com/a.git", "file:///etc", "ext::sh -c id", "ssh://-oProxyCommand=id/x", "git@-x:repo", "-u", "/srv/repo", "acme/tool", "https://%zz@example.com/a.git"];
  for (const url of bad) {
    const r = await s.api("POST", "/api/projects/clone", { url, path: "~/code/x" });
    assert.equal(r.status, 400, url);
    assert.equal(r.body.kind, "invalidCloneAddress", url);
  }
  const clones = () => (existsSync(gitLog) ? readFileSync(gitLog, "utf8").trim().split("\n").map((l) => JSON.parse(l)).filter((a) => a.includes("clone")) : []);
  assert.deepEqual(clones(), [], "git never ran for a refused address");

  const ok = await s.api("POST", "/api/projects/clone", { url: "https://example.com/acme/tool.git", path: "~/code/tool" });
  assert.equal(ok.status, 200, JSON.stringify(ok.body));
  assert.equal(ok.body.project.cwd, join(home, "code", "tool"));
  const args = clones().pop();
  assert.deepEqual(args.slice(-4), ["clone", "--", "https://example.com/acme/tool.git", join(home, "code", "tool")]);
  assert.ok(args.includes("protocol.allow=never"));
  assert.ok((await s.api("GET", "/api/projects")).body.projects.some((p) => p.cwd === ok.body.project.cwd));

  const taken = await s.api("POST", "/api/projects/clone", { url: "git@example.com:acme/tool.git", path: "~/code/tool" });
  assert.deepEqual([taken.status, taken.body.kind], [409, "targetNotEmpty"]);
  const failed = await s.api("POST", "/api/projects/clone", { url: "https://example.com/missing.git", path: "~/code/missing" });
  assert.deepEqual([failed.status, failed.body.kind], [422, "cloneFailed"]);
  assert.match(failed.body.error, /not found/);
  assert.ok(!failed.body.error.includes("hunter2"));

  const slow = await s.api("POST", "/api/projects/clone", { url: "ssh://git@example.com/acme/slow.git", path: "~/code/slow" });
  assert.deepEqual([slow.status, slow.body.kind], [504, "cloneStillRunning"]);
  // The project appears once the clone finishes (the list is announced; checked here by polling,
  // bounded, since the announcement of an earlier change may come first).
  const listed = async () => (await s.api("GET", "/api/projects")).body.projects.some((p) => p.cwd === join(home, "code", "slow"));
  let appeared = false;
  for (let waited = 0; !appeared && waited < 20_000; waited += 100) {
    appeared = await listed();
    if (!appeared) await new Promise((r) => setTimeout(r, 100));
  }
  assert.ok(appeared, "the slow clone's project never appeared");
  assert.ok(existsSync(join(home, "code", "slow", "README.md")));
});

test("fork copies the thread up to its last finished turn", async () => {
  const sid = await newSession("codex");
  const fresh = await post(sid, "fork", {});
  assert.deepEqual([fresh.status, fresh.body.kind], [409, "forkBoundaryInvalid"]);
  await finished(sid, await turn(sid, "first message"));
  const r = await post(sid, "fork", {});
  assert.equal(r.status, 200, JSON.stringify(r.body));
  const forked = r.body.session;
  assert.match(forked.sessionId, /^codex:/);
  assert.notEqual(forked.sessionId, sid);
  assert.equal(forked.title, "first message (fork)");
  assert.equal(forked.cwd, project);
  const a = (await post(sid, "resume", {})).body.events.map((e) => [e.method, e.params.item?.itemId ?? null]);
  const b = (await post(forked.sessionId, "resume", {})).body.events.map((e) => [e.method, e.params.item?.itemId ?? null]);
  assert.deepEqual(b, a);
  await finished(forked.sessionId, await turn(forked.sessionId, "only in the fork"));
  assert.equal((await post(sid, "resume", {})).body.events.length, a.length);
});

test("compact: nothing to compact at first; later a compaction turn with its item", async () => {
  const sid = await newSession();
  assert.deepEqual((await post(sid, "compact", {})).body, { result: { status: "noop", reason: "no_compactable_history" } });
  await finished(sid, await turn(sid, "some work"));
  const r = await post(sid, "compact", {});
  assert.equal(r.body.result.status, "started");
  const item = await ev.next(itemEvent(sid, (i) => i.kind === "compaction" && i.status === "completed"));
  assert.deepEqual([item.msg.params.item.outcome, item.msg.params.item.tokensBefore, item.msg.params.item.tokensAfter], ["compacted", 9000, 1200]);
  await finished(sid, r.body.result.turnId);
  assert.deepEqual((await post(sid, "compact", {})).body.result, { status: "noop", reason: "no_compactable_history" });
  const codex = await newSession("codex");
  await finished(codex, await turn(codex, "work"));
  assert.equal((await post(codex, "compact", {})).body.result.status, "noop");
});

test("goal: set, pause, resume and clear, with the agent's error names for a goal that changed", async () => {
  const codex = await newSession("codex");
  assert.deepEqual([(await post(codex, "goal", { action: "set", objective: "x" })).body.kind], ["methodNotFound"]);
  const sid = await newSession();
  const none = await post(sid, "goal", { action: "pause" });
  assert.equal(none.status, 409);
  assert.match(none.body.error, /missing_goal/);
  const set = await post(sid, "goal", { action: "set", objective: "Get the tests passing" });
  assert.equal(set.status, 200);
  assert.equal(typeof set.body.turnId, "string");
  const status = await ev.next((e) => e.msg?.type === "session-status" && e.msg.sessionId === sid && e.msg.live.goal?.percentComplete === 40);
  assert.equal(status.msg.live.goal.objective, "Get the tests passing");
  await finished(sid, set.body.turnId);
  assert.equal((await post(sid, "goal", { action: "pause" })).status, 200);
  await ev.next(msp(sid, "session/goalChanged", (p) => p.goal?.status === "paused"));
  const again = await post(sid, "goal", { action: "pause" });
  assert.match(again.body.error, /invalid_goal_state/);
  const resumed = await post(sid, "goal", { action: "resume" });
  assert.equal(typeof resumed.body.turnId, "string");
  await finished(sid, resumed.body.turnId);
  assert.equal((await post(sid, "goal", { action: "clear" })).status, 200);
  await ev.next(msp(sid, "session/goalChanged", (p) => p.goal === null));
  assert.match((await post(sid, "goal", { action: "clear" })).body.error, /missing_goal/);
  assert.equal((await post(sid, "goal", { action: "set", objective: "  " })).status, 400);
});

test("background tasks: background, stop, and refusals for tasks in the wrong state", async () => {
  const sid = await newSession();
  const tid = await turn(sid, "[task]");
  const taskId = `${tid}-task`;
  await ev.next(itemEvent(sid, (i) => i.itemId === taskId));
  assert.equal((await post(sid, "tasks", { action: "background", taskId })).status, 200);
  await ev.next(itemEvent(sid, (i) => i.itemId === taskId && i.background === true));
  assert.equal((await post(sid, "tasks", { action: "background", taskId })).body.kind, "taskInBackground");
  assert.equal((await post(sid, "tasks", { action: "stop", taskId })).status, 200);
  await ev.next(itemEvent(sid, (i) => i.itemId === taskId && i.status === "cancelled"));
  await finished(sid, tid);
  const refusals = [
    await post(sid, "tasks", { action: "stop", taskId }),
    await post(sid, "tasks", { action: "stop", taskId: "nope" }),
    await post(sid, "tasks", { action: "stop" }),
    await post(sid, "tasks", { action: "pause", taskId }),
  ];
  assert.deepEqual(refusals.map((r) => [r.status, r.body.kind]), [[409, "taskNotRunning"], [404, "taskNotFound"], [400, "invalidBody"], [400, "invalidBody"]]);
  assert.equal((await post(sid, "tasks", { action: "stopAll" })).status, 200);
});

test("subagents take messages while live and follow-ups once done", async () => {
  const sid = await newSession();
  const tid = await turn(sid, "[subagent]");
  await ev.next(itemEvent(sid, (i) => i.kind === "subagent"));
  assert.equal((await post(sid, "subagent", { action: "sendMessage", subagentId: "sa-1", body: "also check the README" })).status, 200);
  const upd = await ev.next(itemEvent(sid, (i) => i.kind === "subagent" && i.result?.text));
  assert.equal(upd.msg.params.item.result.text, "Got: also check the README");
  const wrong = [
    await post(sid, "subagent", { action: "followupTask", subagentId: "sa-1", body: "more" }),
    await post(sid, "subagent", { action: "close", subagentId: "sa-1" }),
    await post(sid, "subagent", { action: "stop", subagentId: "sa-9" }),
    await post(sid, "subagent", { action: "sendMessage", subagentId: "sa-1", body: " " }),
  ];
  assert.deepEqual(wrong.map((r) => [r.status, r.body.kind]), [[409, "subagentStateChanged"], [409, "subagentStateChanged"], [404, "subagentNotFound"], [400, "invalidBody"]]);
  assert.equal((await post(sid, "subagent", { action: "stop", subagentId: "sa-1" })).status, 200);
  await finished(sid, tid);
  const read = await post(sid, "subagent", { action: "readResult", subagentId: "sa-1" });
  assert.equal(read.status, 200);
  await finished(sid, read.body.turnId);
});

test("workflow: skip and retry agents by attempt, stale attempts refused, cancel once", async () => {
  const sid = await newSession();
  const tid = await turn(sid, "[workflow]");
  await ev.next(itemEvent(sid, (i) => i.kind === "workflow"));
  const wf = (b) => post(sid, "workflow", { workflowRunId: "run-1", ...b });
  assert.equal((await wf({ action: "skip", childId: "c1", attempt: 1 })).status, 200);
  await ev.next(itemEvent(sid, (i) => i.kind === "workflow" && i.children?.[0]?.terminal === "skipped"));
  const stale = [
    await wf({ action: "skip", childId: "c1", attempt: 1 }),
    await wf({ action: "retry", childId: "c2", attempt: 2 }),
    await wf({ action: "skip", childId: "c2", attempt: 1 }),
  ];
  assert.deepEqual(stale.map((r) => [r.status, r.body.kind]), [[409, "stale_attempt"], [409, "stale_attempt"], [409, "stale_attempt"]]);
  assert.equal((await wf({ action: "retry", childId: "c2", attempt: 1 })).status, 200);
  await ev.next(itemEvent(sid, (i) => i.kind === "workflow" && i.children?.[1]?.attempt === 2));
  const other = [await wf({ action: "skip", childId: "c9", attempt: 1 }), await wf({ action: "skip" }), await post(sid, "workflow", { action: "cancel", workflowRunId: "run-9" })];
  assert.deepEqual(other.map((r) => [r.status, r.body.kind]), [[404, "workflowAgentNotFound"], [400, "invalidBody"], [404, "workflowNotFound"]]);
  assert.equal((await wf({ action: "cancel" })).status, 200);
  await finished(sid, tid);
  assert.equal((await wf({ action: "cancel" })).body.kind, "workflowNotRunning");
});
