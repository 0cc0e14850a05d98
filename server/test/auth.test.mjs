import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { startServer, openEvents } from "./helpers.mjs";

// Every verb and path of the client's catalogue (ids filled with plausible values).
const ROUTES = [
  ["GET", "/api/events"], ["GET", "/api/env"], ["GET", "/api/projects"], ["POST", "/api/projects"],
  ["POST", "/api/projects/clone"], ["DELETE", "/api/projects?cwd=%2Ftmp"], ["PATCH", "/api/projects/pin"],
  ["PATCH", "/api/projects/order"], ["GET", "/api/fs/list?path=%2F"], ["POST", "/api/fs/reveal"],
  ["GET", "/api/usage?days=7"], ["GET", "/api/sessions"], ["POST", "/api/sessions"],
  ["PATCH", "/api/sessions/codex%3Ax"], ["POST", "/api/sessions/codex%3Ax/resume"],
  ["POST", "/api/sessions/codex%3Ax/shell-proxy"], ["POST", "/api/sessions/codex%3Ax/shell"],
  ["POST", "/api/sessions/codex%3Ax/fork"], ["POST", "/api/sessions/codex%3Ax/compact"],
  ["POST", "/api/sessions/codex%3Ax/model"], ["POST", "/api/sessions/codex%3Ax/approval-mode"],
  ["POST", "/api/sessions/codex%3Ax/effort"], ["POST", "/api/sessions/codex%3Ax/goal"],
  ["POST", "/api/sessions/codex%3Ax/subagent"], ["POST", "/api/sessions/codex%3Ax/tasks"],
  ["POST", "/api/sessions/codex%3Ax/workflow"], ["GET", "/api/sessions/codex%3Ax/output?itemId=i&outputRef=o&offset=0"],
  ["POST", "/api/discover"], ["POST", "/api/turns"], ["POST", "/api/turns/interrupt"], ["POST", "/api/turns/unqueue"],
  ["POST", "/api/approvals/decide"], ["POST", "/api/user-input/answer"], ["POST", "/api/user-input/cancel"],
  ["POST", "/api/user-input/clarify"], ["GET", "/api/models"], ["GET", "/api/providers"],
  ["POST", "/api/providers/codex/setup"], ["POST", "/api/providers/openrouter/key"],
  ["POST", "/api/providers/quorvex/request-code"], ["POST", "/api/providers/quorvex/verify-code"],
  ["POST", "/api/providers/quorvex/disconnect"], ["GET", "/api/providers/quorvex/account"],
  ["POST", "/api/providers/quorvex/checkout"], ["GET", "/api/providers/codex/account"],
  ["POST", "/api/providers/codex/account"], ["GET", "/api/title-settings"], ["PATCH", "/api/title-settings"],
  ["GET", "/api/plan-usage"], ["GET", "/api/preferences"], ["PATCH", "/api/preferences"], ["GET", "/api/slash?cwd=%2Ftmp"],
  ["GET", "/api/slash/skill?cwd=%2Ftmp&id=x"], ["POST", "/api/open"], ["GET", "/api/files/list?cwd=%2Ftmp&path="],
  ["GET", "/api/files/read?cwd=%2Ftmp&path=a"], ["PUT", "/api/files/write"], ["GET", "/api/files/search?cwd=%2Ftmp&q=a"],
  ["POST", "/api/files/open"], ["GET", "/api/files/raw?cwd=%2Ftmp&path=a"],
];

let s;
before(async () => { s = await startServer(); });
after(async () => { await s.stop(); s.cleanup(); });

test("every /api/ route answers 401 with error and kind without a token, a wrong token or a bare cookie-less request", async () => {
  for (const [method, path] of ROUTES) {
    for (const headers of [{}, { authorization: "Bearer wrong-token" }, { authorization: `Basic ${s.token}` }]) {
      const body = method === "GET" || method === "DELETE" ? undefined : "{}";
      const res = await fetch(s.url + path, { method, headers: { ...headers, ...(body ? { "content-type": "application/json" } : {}) }, body });
      assert.equal(res.status, 401, `${method} ${path} with ${JSON.stringify(headers)}`);
      const json = await res.json();
      assert.equal(typeof json.error, "string");
      assert.equal(json.kind, "unauthorized");
    }
  }
});

test("the bearer token opens the API; unknown API paths are a 404 with kind", async () => {
  assert.equal((await s.api("GET", "/api/projects")).status, 200);
  const r = await s.api("GET", "/api/nope");
  assert.equal(r.status, 404);
  assert.equal(r.body.kind, "notFound");
});

test("POST /api/auth: a wrong token is 401, the right one sets an HttpOnly SameSite=Strict cookie without the token", async () => {
  for (const bad of [{ token: "nope" }, { token: null }, {}]) {
    const r = await s.api("POST", "/api/auth", bad, { auth: false });
    assert.equal(r.status, 401);
    assert.equal(r.headers.get("set-cookie"), null);
  }
  const ok = await s.api("POST", "/api/auth", { token: s.token }, { auth: false });
  assert.equal(ok.status, 200);
  const cookie = ok.headers.get("set-cookie");
  assert.match(cookie, /HttpOnly/);
  assert.match(cookie, /SameSite=Strict/);
  assert.ok(!cookie.includes(s.token));
});

test("the cookie session opens the event stream (hello first) and nothing else of the API", async () => {
  const ok = await s.api("POST", "/api/auth", { token: s.token }, { auth: false });
  const cookie = ok.headers.get("set-cookie").split(";")[0];
  const ev = await openEvents(s, { cookie });
  assert.equal(ev.status, 200);
  const first = await ev.next();
  assert.equal(first.event, "varquel");
  assert.deepEqual(first.msg, { type: "hello" });
  ev.close();
  for (const [method, path] of [["GET", "/api/projects"], ["GET", "/api/env"], ["POST", "/api/projects"]]) {
    const res = await fetch(s.url + path, { method, headers: { cookie } });
    assert.equal(res.status, 401, `${method} ${path} with the cookie only`);
  }
  const forged = await fetch(s.url + "/api/events", { headers: { cookie: "ostravine_session=" + "0".repeat(64) } });
  assert.equal(forged.status, 401);
});

test("the Host header must name the address the server listens on", async () => {
  const { port } = new URL(s.url);
  const status = (host) => new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, path: "/api/env", headers: { host, authorization: `Bearer ${s.token}` } }, (res) => { res.resume(); resolve(res.statusCode); });
    req.on("error", reject);
    req.end();
  });
  assert.equal(await status(`127.0.0.1:${port}`), 200);
  for (const host of [`evil.example:${port}`, `localhost:${port}`, "127.0.0.1", `127.0.0.1:${Number(port) + 1}`]) {
    assert.equal(await status(host), 421, host);
  }
});

test("--allow-origin adds exactly that origin to CORS; --token works when the environment has none", async () => {
  const d = await startServer({ token: "", extraArgs: ["--token", "hand-token", "--allow-origin", "https://app.example:8443/path"] });
  try {
    const pre = await fetch(d.url + "/api/projects", { method: "OPTIONS", headers: { origin: "https://app.example:8443", "access-control-request-method": "GET", "access-control-request-headers": "authorization" } });
    assert.equal(pre.headers.get("access-control-allow-origin"), "https://app.example:8443");
    assert.equal(pre.headers.get("access-control-allow-credentials"), "true");
    const other = await fetch(d.url + "/api/projects", { headers: { origin: "https://other.example", authorization: "Bearer hand-token" } });
    assert.equal(other.headers.get("access-control-allow-origin"), null);
    const ok = await fetch(d.url + "/api/projects", { headers: { authorization: "Bearer hand-token" } });
    assert.equal(ok.status, 200);
  } finally {
    await d.stop();
    d.cleanup();
  }
});

test("a quiet stream sends ping events", async () => {
  const q = await startServer({ env: { OSTRAVINE_PING_MS: "50" } });
  try {
    const ev = await openEvents(q);
    assert.deepEqual((await ev.next()).msg, { type: "hello" });
    assert.equal((await ev.next((e) => e.event === "ping", 2000)).event, "ping");
    ev.close();
  } finally {
    await q.stop();
    q.cleanup();
  }
});
