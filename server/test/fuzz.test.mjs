// A bounded burst of random and malformed requests at every route (seeded, so a failure repeats):
// no answer may be a 5xx, the process must stay up, and nothing may reach the "request failed" log.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { startServer, tempDir, AGENTS_DIR } from "./helpers.mjs";

const ROUNDS = Number(process.env.FUZZ_ROUNDS ?? 2500);
const SEED = Number(process.env.FUZZ_SEED ?? 20261215);

let s, sid, project, home;
before(async () => {
  // HOME several levels down a fresh folder, so "~" and "../" forms stay inside the test's folder.
  const root = tempDir("ostravine-fuzz-");
  home = join(root, "a", "b", "c", "home");
  mkdirSync(home, { recursive: true });
  project = join(home, "project");
  mkdirSync(project);
  // Reveal takes any existing folder ("~" among the odd values), so the opener is one that does nothing.
  s = await startServer({ env: { HOME: home, PATH: `${AGENTS_DIR}:${process.env.PATH}`, SCRIPTED_AGENT_DELAY_MS: "1", OSTRAVINE_OPEN_PATH: "/bin/true" } });
  await s.api("POST", "/api/projects", { cwd: project });
  sid = (await s.api("POST", "/api/sessions", { cwd: project, mode: "project", provider: "codex", approvalMode: "onRequest" })).body.session.sessionId;
});
after(async () => { await s.stop(); s.cleanup(); });

// The routes; ":id" becomes a session id (real, unknown or odd). `open` routes start the system's
// handler for a registered folder, and the shell routes run their text: neither gets the project
// folder or free text here, only the malformed forms.
const ROUTES = [
  ["GET", "/api/env"], ["GET", "/api/projects"], ["POST", "/api/projects"], ["DELETE", "/api/projects"],
  ["PATCH", "/api/projects/order"], ["PATCH", "/api/projects/pin"], ["POST", "/api/projects/clone"],
  ["GET", "/api/sessions"], ["POST", "/api/sessions"], ["PATCH", "/api/sessions/:id"],
  ["POST", "/api/sessions/:id/resume"], ["POST", "/api/sessions/:id/model"], ["POST", "/api/sessions/:id/approval-mode"],
  ["POST", "/api/sessions/:id/effort"], ["POST", "/api/sessions/:id/fork"], ["POST", "/api/sessions/:id/compact"],
  ["POST", "/api/sessions/:id/goal"], ["POST", "/api/sessions/:id/subagent"], ["POST", "/api/sessions/:id/tasks"],
  ["POST", "/api/sessions/:id/workflow"], ["GET", "/api/sessions/:id/output"],
  ["POST", "/api/sessions/:id/shell", "shell"], ["POST", "/api/sessions/:id/shell-proxy", "shell"],
  ["POST", "/api/turns"], ["POST", "/api/turns/interrupt"], ["POST", "/api/turns/unqueue"],
  ["POST", "/api/approvals/decide"], ["POST", "/api/user-input/answer"], ["POST", "/api/user-input/cancel"],
  ["POST", "/api/user-input/clarify"], ["GET", "/api/models"], ["GET", "/api/providers"],
  ["POST", "/api/providers/:id/setup", "shell"], ["POST", "/api/providers/openrouter/key"],
  ["GET", "/api/providers/codex/account"], ["POST", "/api/providers/codex/account"],
  ["GET", "/api/providers/quorvex/account"], ["POST", "/api/providers/quorvex/request-code"],
  ["POST", "/api/providers/quorvex/verify-code"], ["POST", "/api/providers/quorvex/checkout"],
  ["POST", "/api/providers/quorvex/disconnect"], ["GET", "/api/title-settings"], ["PATCH", "/api/title-settings"],
  ["GET", "/api/plan-usage"], ["GET", "/api/preferences"], ["PATCH", "/api/preferences"], ["POST", "/api/discover"],
  ["GET", "/api/fs/list"], ["POST", "/api/fs/reveal", "open"], ["POST", "/api/open", "open"], ["POST", "/api/files/open", "open"],
  ["GET", "/api/files/list"], ["GET", "/api/files/read"], ["GET", "/api/files/search"], ["GET", "/api/files/raw"],
  ["PUT", "/api/files/write"], ["GET", "/api/slash"], ["GET", "/api/slash/skill"], ["GET", "/api/usage"],
  ["GET", "/api/attachments/:id"], ["POST", "/api/auth"],
];
const KEYS = ("action answers apiKey approvalMode archived attachments attempt baseMtimeMs body childId code command " +
  "confirmed content cwd cwds days displayText effort reasoningEffort email enabled feedback freeText id ifBusy itemId " +
  "mediaType mode model modelId name objective offset outputRef path pinned provider preferences q questionId reason " +
  "refresh remember selectedLabel selectedLabels sessionId settled subagentId target taskId text title token url " +
  "turnId approvalId choiceId requirementId userInputId workflowRunId base64 create limit").split(" ");

let state = SEED >>> 0;
const rnd = () => ((state = (Math.imul(state ^ (state >>> 15), 0x2c1b3c6d) + 0x6d2b79f5) >>> 0) / 2 ** 32);
const pick = (a) => a[Math.floor(rnd() * a.length)];

const ODD = ["", " ", "..", "../", "../../../../../../etc/passwd", "/etc/passwd", "~", "~/../..", "%2e%2e%2f", "a\u0000b",
  "C:\\Windows\\win.ini", "\\\\host\\share", "\u202e", "\ud800", "null", "0", "-1", "__proto__", "constructor", "codex:",
  "codex:nope", "-oProxyCommand=x", "https://-x/y", "git@-x:y", "https://%zz@h/x", "%", "x".repeat(70_000), "💥".repeat(50), "\n\r\t", "*", "?", "#"];
function value(depth = 0, route) {
  const r = rnd();
  if (r < 0.1) return null;
  if (r < 0.2) return pick([true, false]);
  if (r < 0.32) return pick([0, -1, 1.5, 2 ** 53, -(2 ** 63), 1e308, -0, 7, 90, 91]);
  if (r < 0.6) {
    const strings = [...ODD, "dark", "codex", "muse", "project", "chat", "onRequest", "queue", "steer", "set", "pause", "high"];
    if (route?.[2] === undefined) strings.push(project, project + "/x.txt", "project", sid, sid);
    if (route?.[2] === "shell") return pick([null, 5, [], {}]);
    return pick(strings);
  }
  if (r < 0.75 && depth < 3) return Array.from({ length: Math.floor(rnd() * 4) }, () => value(depth + 1, route));
  if (depth < 3) return obj(depth + 1, route);
  return "x";
}
function obj(depth, route) {
  const o = {};
  const n = Math.floor(rnd() * 6);
  for (let i = 0; i < n; i++) o[rnd() < 0.9 ? pick(KEYS) : pick(ODD)] = value(depth, route);
  return o;
}
function rawBody(route) {
  const r = rnd();
  if (r < 0.08) return pick(["{", "[", "nul", '{"a":', "\u0000", "}{", '{"__proto__":{"x":1}}', "1e999", '"x"', "[]", "null", "true"]);
  if (r < 0.1) return "[".repeat(5000) + "]".repeat(5000);
  if (r < 0.12) return JSON.stringify({ text: "x".repeat(1_200_000) }); // over the default 1 MiB limit
  if (r < 0.2) return undefined;
  return JSON.stringify(obj(0, route));
}
function idSegment() {
  return pick([encodeURIComponent(sid), encodeURIComponent(sid), "codex%3Anope", "%00", "%2e%2e", "..%2f..%2f", "%ff", "x".repeat(3000), "%E2%80%AE", "openrouter", "codex", "muse", "nobody"]);
}
function queryString(route) {
  if (rnd() < 0.1) return pick(["?%", "?a=%zz", "?cwd", "?cwd=&cwd=", "?" + "a=1&".repeat(500)]);
  const o = obj(0, route);
  const parts = Object.entries(o).map(([k, v]) => `${encodeURIComponent(k.toWellFormed())}=${encodeURIComponent((typeof v === "string" ? v : JSON.stringify(v)).toWellFormed())}`);
  return parts.length ? "?" + parts.join("&") : "";
}

test("a burst of random and malformed requests at every route gets no 5xx and leaves the server up", { timeout: 240_000 }, async () => {
  const failures = [];
  let sent = 0;
  let last = "";
  async function one() {
    const route = pick(ROUTES);
    const [method, template] = route;
    const path = template.replace(":id", idSegment()) + (method === "GET" || rnd() < 0.2 ? queryString(route) : "");
    const payload = method === "GET" ? undefined : rawBody(route);
    const headers = { authorization: `Bearer ${s.token}` };
    if (payload !== undefined) headers["content-type"] = rnd() < 0.9 ? "application/json" : pick(["text/plain", "multipart/form-data", "x/y; charset=nope"]);
    const ctrl = new AbortController();
    const timer = setTimeout(() => ctrl.abort(), 30_000);
    try {
      const res = await fetch(s.url + path, { method, headers, body: payload, signal: ctrl.signal });
      const text = await res.text();
      if (res.status >= 500) failures.push(`${res.status} ${method} ${path.slice(0, 200)} ${String(payload).slice(0, 300)} → ${text.slice(0, 300)}`);
    } catch (e) {
      // An oversized body is refused before it is all sent, so the client may see its own send
      // fail; every other request must get an answer.
      if (!(payload?.length > 1 << 20)) failures.push(`after ${last}: no answer to ${method} ${path.slice(0, 200)} ${String(payload).slice(0, 300)}: ${e.cause?.message ?? e.message}`);
    } finally {
      clearTimeout(timer);
      last = `${method} ${path.slice(0, 200)} ${String(payload).slice(0, 200)}`;
      sent++;
    }
  }
  const workers = Array.from({ length: Number(process.env.FUZZ_WORKERS ?? 6) }, async () => {
    while (sent < ROUNDS && failures.length < 20) await one();
  });
  await Promise.all(workers);
  assert.equal(s.proc.exitCode, null, "the server process ended");
  assert.equal((await s.api("GET", "/api/env")).status, 200);
  assert.deepEqual(failures, [], s.stderr.slice(-3000));
  assert.doesNotMatch(s.stderr, /request failed|uncaught exception|unhandled rejection/);
});
