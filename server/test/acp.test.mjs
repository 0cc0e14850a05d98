// The command-line agents over the Agent Client Protocol, against the scripted agents of
// test/agents: what each part of the protocol becomes in a thread, sessions kept per thread,
// sign-in, and agents that end with the server.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, writeFileSync, readFileSync, realpathSync, existsSync } from "node:fs";
import { join } from "node:path";
import { startServer, openEvents, AGENTS_DIR, tempDir, exited } from "./helpers.mjs";

const msp = (sid, method, pred = () => true) => (e) => e.msg?.type === "msp" && e.msg.sessionId === sid && e.msg.method === method && pred(e.msg.params);
const agentEnv = { PATH: `${AGENTS_DIR}:${process.env.PATH}`, SCRIPTED_AGENT_DELAY_MS: "2" };

async function boot(env = {}, { detached = false } = {}) {
  const s = await startServer({ env: { ...agentEnv, ...env }, detached });
  const ev = await openEvents(s);
  await ev.next((e) => e.msg?.type === "hello");
  const project = realpathSync(tempDir("ostravine-acp-"));
  assert.equal((await s.api("POST", "/api/projects", { cwd: project })).status, 200);
  await s.api("PATCH", "/api/title-settings", { enabled: false });
  const session = async (provider = "codex", approvalMode = "onRequest") => {
    const r = await s.api("POST", "/api/sessions", { cwd: project, mode: "project", provider, approvalMode });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    return r.body.session.sessionId;
  };
  const send = (sessionId, text, extra = {}) => s.api("POST", "/api/turns", { sessionId, text, ...extra });
  // The turn's events, up to and with its completion.
  const turn = async (sid, text, extra) => {
    const r = await send(sid, text, extra);
    assert.equal(r.status, 200, JSON.stringify(r.body));
    const done = await ev.next(msp(sid, "turn/completed", (p) => p.turnId === r.body.turnId));
    const events = ev.all.filter((e) => e.msg?.type === "msp" && e.msg.sessionId === sid && e.msg.seq <= done.msg.seq).map((e) => e.msg);
    return { turnId: r.body.turnId, done: done.msg.params, events };
  };
  return { s, ev, project, session, send, turn, close: async () => { ev.close(); await s.stop(); s.cleanup(); } };
}

let t;
before(async () => {
  t = await boot({ OPENROUTER_API_KEY: "sk-or-secret", OSTRAVINE_CREDENTIAL_BROKER: "127.0.0.1:9", OSTRAVINE_CREDENTIAL_TOKEN: "x" });
});
after(() => t.close());

const items = (events, pred) => events.filter((m) => m.method.startsWith("item/") && m.params.item && pred(m.params.item)).map((m) => m.params.item);

test("message and thought chunks stream as a reply and a reasoning item; usage becomes token and context usage", async () => {
  const sid = await t.session();
  const { done, events, turnId } = await t.turn(sid, "count [usage]");
  assert.equal(done.terminal, "completed");
  const reply = items(events, (i) => i.kind === "agentMessage").at(-1);
  assert.deepEqual([reply.status, reply.phase, reply.text], ["completed", "final_answer", "Hello from codex. You said: count [usage]"]);
  const deltas = events.filter((m) => m.method === "item/delta" && m.params.itemId === reply.itemId);
  assert.ok(deltas.length > 1, "the reply streams in pieces");
  assert.equal(deltas.map((m) => m.params.delta).join(""), reply.text);
  const thought = items(events, (i) => i.kind === "reasoning").at(-1);
  assert.deepEqual(thought.summary, ["Thinking about it."]);
  const usage = events.find((m) => m.method === "session/tokenUsage").params;
  assert.deepEqual([usage.turnId, usage.modelId, usage.promptTokens, usage.usage.outputTokens, usage.usage.cachedTokens], [turnId, "scripted-fast", 120, 30, 20]);
  assert.deepEqual(usage.cumulative, { promptTokens: 120, outputTokens: 30, totalTokens: 150 });
  // one model call, timed by the prompt it answered: within the turn's own time
  assert.ok(usage.durationMs > 0 && usage.durationMs <= done.durationMs, `call ${usage.durationMs} ms, turn ${done.durationMs} ms`);
  assert.ok(done.timeToFirstTokenMs >= 0 && done.timeToFirstTokenMs <= done.durationMs);
  assert.deepEqual(events.find((m) => m.method === "session/contextUsage").params, { usedTokens: 150, windowTokens: 200000, pressure: "normal" });
  const codex = (await t.s.api("GET", "/api/providers?refresh=true")).body.providers.find((p) => p.id === "codex");
  assert.equal(codex.allowance.tier, "Pro");
  assert.equal(codex.setup.authenticated, true);
});

test("an edit arrives as a tool call with its file's old and new text; a plan as the todo list", async () => {
  const sid = await t.session();
  const { events, project = t.project } = await t.turn(sid, "tidy [diff]");
  const edit = items(events, (i) => i.kind === "toolCall").at(-1);
  assert.equal(edit.status, "completed");
  const args = JSON.parse(edit.args);
  assert.deepEqual([args.path, args.old_string, args.new_string], [join(project, "notes.txt"), "one\ntwo\n", "one\n2\n"]);
  assert.deepEqual(edit.diffs, [{ path: join(project, "notes.txt"), oldText: "one\ntwo\n", newText: "one\n2\n" }]);
  assert.deepEqual([edit.toolKind, edit.title, edit.locations], ["edit", "Edit notes.txt", [{ path: join(project, "notes.txt"), line: 1 }]]);
  const plan = events.find((m) => m.method === "session/todoListChanged").params.items;
  assert.deepEqual(plan.map((p) => [p.content, p.status]), [["Read the notes", "completed"], ["Fix the wording", "in_progress"]]);
});

test("a command the agent runs in our terminal shows its output on the tool call", async () => {
  const sid = await t.session();
  const { events } = await t.turn(sid, "run [terminal]");
  const call = items(events, (i) => i.kind === "toolCall").at(-1);
  assert.equal(call.status, "completed");
  assert.equal(call.tool, "shell");
  assert.match(call.visibleOutput, /out\n/);
  assert.match(call.visibleOutput, /err\n/);
});

test("permission requests: allow runs the call; deny with feedback refuses it and the call the agent leaves open ends failed", async () => {
  const sid = await t.session();
  // allow
  let r = await t.send(sid, "run it [approval]");
  let req = (await t.ev.next(msp(sid, "approval/requested"))).msg.params;
  assert.deepEqual(req.availableChoices, [
    { choiceId: "allow-once", label: "Allow once", decision: "approved" },
    { choiceId: "allow-always", label: "Always allow ls", decision: "approved", rulePreview: "Always allow ls" },
    { choiceId: "deny", label: "Deny", decision: "denied", acceptsFeedback: true },
  ]);
  assert.deepEqual(req.subject, { kind: "shell", command: "ls -la", stages: [{ argv: ["ls", "-la"] }] });
  assert.match(req.itemId, new RegExp(`^${r.body.turnId}:`));
  const decide = (choiceId, feedback = null) =>
    t.s.api("POST", "/api/approvals/decide", { sessionId: sid, approvalId: req.approvalId, requirementId: req.currentRequirementId, choiceId, feedback });
  assert.equal((await decide("allow-once")).status, 200);
  let done = await t.ev.next(msp(sid, "turn/completed", (p) => p.turnId === r.body.turnId));
  assert.equal(done.msg.params.terminal, "completed");
  let tool = t.ev.all.filter((e) => e.msg?.sessionId === sid && e.msg.params?.item?.itemId === req.itemId).at(-1).msg.params.item;
  assert.deepEqual([tool.status, tool.visibleOutput], ["completed", "total 0\n"]);

  // deny, with feedback the agent receives
  r = await t.send(sid, "run it again [approval]");
  req = (await t.ev.next(msp(sid, "approval/requested", (p) => p.approvalId.startsWith(r.body.turnId)))).msg.params;
  assert.equal((await decide("deny", "not now")).status, 200);
  done = await t.ev.next(msp(sid, "turn/completed", (p) => p.turnId === r.body.turnId));
  assert.equal(done.msg.params.terminal, "completed");
  const mine = t.ev.all.filter((e) => e.msg?.sessionId === sid && e.msg.seq <= done.msg.seq);
  tool = mine.filter((e) => e.msg.params?.item?.itemId === req.itemId).at(-1).msg;
  assert.deepEqual([tool.method, tool.params.item.status], ["item/completed", "rejected"]);
  const replies = mine.filter((e) => e.msg.method === "item/completed" && e.msg.params.item.kind === "agentMessage" && e.msg.params.item.turnId === r.body.turnId);
  assert.deepEqual(replies.map((e) => e.msg.params.item.text), ["You denied it: not now"]);
});

test("stopping a turn cancels the prompt and the permission request it waits on; a control the agent lacks is refused", async () => {
  const sid = await t.session();
  const r = await t.send(sid, "wait [approval]");
  const req = (await t.ev.next(msp(sid, "approval/requested"))).msg.params;
  // the protocol has no word for moving one call to the background
  const bg = await t.s.api("POST", `/api/sessions/${encodeURIComponent(sid)}/tasks`, { action: "background", taskId: req.itemId });
  assert.deepEqual([bg.status, bg.body.kind], [409, "controlUnsupported"]);
  await t.s.api("POST", "/api/turns/interrupt", { sessionId: sid, turnId: r.body.turnId });
  const done = await t.ev.next(msp(sid, "turn/completed", (p) => p.turnId === r.body.turnId));
  assert.equal(done.msg.params.terminal, "cancelled");
  const resolved = t.ev.all.find((e) => e.msg?.sessionId === sid && e.msg.method === "approval/resolved" && e.msg.params.approvalId === req.approvalId);
  assert.equal(resolved.msg.params.decision, "cancelled");
  const tool = t.ev.all.filter((e) => e.msg?.sessionId === sid && e.msg.params?.item?.itemId === req.itemId).at(-1).msg.params.item;
  assert.notEqual(tool.status, "inProgress");
});

test("a thread keeps one agent process and session; after the process is gone the next one reopens the session", async () => {
  const b = await boot({ OSTRAVINE_AGENT_IDLE_MS: "300" });
  try {
    const sid = await b.session();
    const say = async () => items((await b.turn(sid, "who [session]")).events, (i) => i.kind === "agentMessage").at(-1).text;
    const first = /^Session (\S+), prompt 1, process (\d+)\.$/.exec(await say());
    assert.ok(first);
    const [, acpId, pid] = first;
    assert.equal(await say(), `Session ${acpId}, prompt 2, process ${pid}.`);
    // idle: the process is closed, and a new one loads the stored session
    for (let i = 0; i < 50; i++) {
      try {
        process.kill(Number(pid), 0);
      } catch {
        break;
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.throws(() => process.kill(Number(pid), 0), "the idle process ended");
    const again = /^Session (\S+), prompt 1 \(loaded\), process (\d+)\.$/.exec(await say());
    assert.ok(again);
    assert.equal(again[1], acpId);
    assert.notEqual(again[2], pid);
  } finally {
    await b.close();
  }
});

test("an agent that cannot reopen a session is told the conversation so far in its new one", async () => {
  const b = await boot({ OSTRAVINE_AGENT_IDLE_MS: "200", SCRIPTED_AGENT_NO_LOAD: "1" });
  try {
    const sid = await b.session();
    const first = items((await b.turn(sid, "remember 42")).events, (i) => i.kind === "agentMessage").at(-1).text;
    assert.equal(first, "Hello from codex. You said: remember 42");
    let reply = "";
    for (let i = 0; i < 30; i++) {
      await new Promise((r) => setTimeout(r, 200));
      reply = items((await b.turn(sid, "recall [session]")).events, (x) => x.kind === "agentMessage").at(-1).text;
      if (/prompt 1,/.test(reply)) break; // a new process and session
    }
    const told = JSON.parse(/Told: (.*)$/.exec(reply)[1]);
    assert.deepEqual(told.slice(0, 2), ["User: remember 42", "You: Hello from codex. You said: remember 42"]);
  } finally {
    await b.close();
  }
});

test("the agent runs in the project folder without our tokens and keys", async () => {
  const sid = await t.session();
  const reply = items((await t.turn(sid, "tell me [env]")).events, (i) => i.kind === "agentMessage").at(-1).text;
  assert.equal(reply, `cwd ${t.project}; private variables: none`);
});

test("an agent that asks for a sign-in shows as signed out, and its turn says how to sign in; a program that speaks no protocol fails its turn", async () => {
  const b = await boot({
    SCRIPTED_AGENT_LOGIN: "required",
    OSTRAVINE_MUSE_PATH: "/nonexistent/muse",
    // a program that speaks no protocol at all
    OSTRAVINE_ANTIGRAVITY_PATH: "/bin/sleep",
    OSTRAVINE_ANTIGRAVITY_ARGS: '["30"]',
    OSTRAVINE_AGENT_INIT_MS: "5000",
  });
  try {
    const codex = (await b.s.api("GET", "/api/providers?refresh=true")).body.providers.find((p) => p.id === "codex");
    assert.deepEqual([codex.setup.installed, codex.setup.authenticated, codex.setup.loginCommand], [true, false, "codex login"]);
    const sid = await b.session();
    const { done } = await b.turn(sid, "hello");
    assert.equal(done.terminal, "failed");
    assert.equal(done.error.kind, "agentAuthRequired");
    assert.match(done.error.message, /needs you to sign in.*codex login/);
    const muse = (await b.s.api("GET", "/api/providers")).body.providers.find((p) => p.id === "muse");
    assert.equal(muse.setup.installed, false);
    const silent = await b.turn(await b.session("antigravity"), "hello");
    assert.equal(silent.done.error.kind, "agentError");
    assert.match(silent.done.error.message, /^Antigravity CLI did not answer the Agent Client Protocol's initialize request within 5 s/);
  } finally {
    await b.close();
  }
});

test("agents and shell runs end with the server when it is killed without notice", async () => {
  const pids = tempDir("ostravine-pids-");
  const b = await boot({ SCRIPTED_AGENT_PID_DIR: pids });
  const shellPid = join(pids, "shell.pid");
  try {
    const plain = await b.session();
    const stubborn = await b.session("muse");
    await b.turn(plain, "hello");
    await b.turn(stubborn, "hold on [stubborn]");
    const shellRun = b.s.api("POST", `/api/sessions/${encodeURIComponent(plain)}/shell-proxy`, { command: `echo $$ > ${shellPid}; exec sleep 60` }).catch(() => null);
    for (let i = 0; i < 50 && !readdirSync(pids).includes("shell.pid"); i++) await new Promise((r) => setTimeout(r, 50));
    writeFileSync(join(pids, "done"), "");
    const children = [...readdirSync(pids).filter((f) => /^\d+$/.test(f)).map(Number), Number(readFileSync(shellPid, "utf8"))];
    assert.ok(children.length >= 3, `agents and the shell run started: ${children}`);
    for (const pid of children) process.kill(pid, 0); // all running now
    b.s.proc.kill("SIGKILL");
    await exited(b.s.proc);
    await shellRun;
    const alive = () => children.filter(running);
    for (let i = 0; i < 100 && alive().length; i++) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(alive(), [], "no child outlives the server");
  } finally {
    b.ev.close();
    b.s.cleanup();
  }
});

// A process that has ended but whose new parent has not collected it yet (an orphan handed to the
// machine's init) still answers signal 0: it counts as ended.
const running = (pid) => {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return process.platform !== "linux";
  }
};

// The children of a process, by their command lines (Linux's /proc).
function childrenOf(ppid) {
  const out = [];
  for (const d of readdirSync("/proc").filter((f) => /^\d+$/.test(f))) {
    try {
      const stat = readFileSync(`/proc/${d}/stat`, "utf8");
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === ppid) out.push({ pid: Number(d), cmdline: readFileSync(`/proc/${d}/cmdline`, "utf8") });
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

for (const signal of ["SIGINT", "SIGKILL"]) {
  test(`${signal} to the server's process group ends an agent that ignores its closed input, and the watchdog after it`, { skip: !existsSync("/proc/self/stat") }, async () => {
    const pids = tempDir("ostravine-pids-");
    const b = await boot({ SCRIPTED_AGENT_PID_DIR: pids }, { detached: true });
    let left = () => [];
    try {
      await b.turn(await b.session("muse"), "hold on [stubborn]");
      const agents = readdirSync(pids).filter((f) => /^\d+$/.test(f)).map(Number);
      const watchdog = childrenOf(b.s.proc.pid).filter((c) => c.cmdline.includes("new Set()")).map((c) => c.pid);
      assert.equal(agents.length, 1);
      assert.equal(watchdog.length, 1, "one watchdog runs beside the server");
      process.kill(-b.s.proc.pid, signal);
      await exited(b.s.proc);
      left = () => [...agents, ...watchdog].filter(running);
      for (let i = 0; i < 50 && left().length; i++) await new Promise((r) => setTimeout(r, 100));
      assert.deepEqual(left(), [], "neither the agent nor the watchdog outlives the server");
    } finally {
      for (const pid of left()) process.kill(pid, "SIGKILL");
      await b.close();
    }
  });
}
