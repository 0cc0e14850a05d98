import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, tempDir } from "./helpers.mjs";

let s, sid, project;
before(async () => {
  s = await startServer();
  project = tempDir("ostravine-project-");
  await s.api("POST", "/api/projects", { cwd: project });
  sid = (await s.api("POST", "/api/sessions", { cwd: project, mode: "project", provider: "codex", approvalMode: "onRequest" })).body.session.sessionId;
});
after(async () => { await s.stop(); s.cleanup(); });

const big = (n) => JSON.stringify({ preferences: { openShelves: ["x".repeat(n)] } });
const S = () => encodeURIComponent(sid);

// [name, method, path, body (string = raw text), status, kind]
const CASES = () => [
  ["bad JSON", "POST", "/api/projects", "{", 400, "invalidJson"],
  ["bad JSON (turns)", "POST", "/api/turns", "not json", 400, "invalidJson"],
  ["truncated JSON", "PATCH", "/api/preferences", '{"preferences":{"theme":"dark"', 400, "invalidJson"],
  ["JSON null body", "POST", "/api/projects", "null", 400, "invalidBody"],
  ["JSON array body", "PATCH", "/api/projects/order", "[1,2]", 400, "invalidBody"],
  ["cwd of the wrong type", "POST", "/api/projects", { cwd: 5 }, 400, "invalidBody"],
  ["pinned as text", "PATCH", "/api/projects/pin", { cwd: project, pinned: "yes" }, 400, "invalidBody"],
  ["relative project folder", "POST", "/api/projects", { cwd: "relative/dir" }, 400, "invalidPath"],
  ["folder that does not exist", "POST", "/api/projects", { cwd: project + "/missing" }, 404, "folderNotFound"],
  ["a file as project folder", "POST", "/api/projects", { cwd: "/etc/hostname" }, 400, "notAFolder"],
  ["order missing a project", "PATCH", "/api/projects/order", { cwds: [] }, 400, "invalidOrder"],
  ["order naming one twice", "PATCH", "/api/projects/order", { cwds: [project, project] }, 400, "invalidOrder"],
  ["unknown mode", "POST", "/api/sessions", { cwd: null, mode: "bogus", provider: "codex", approvalMode: "onRequest" }, 400, "invalidBody"],
  ["unknown provider", "POST", "/api/sessions", { cwd: null, mode: "chat", provider: "gpt", approvalMode: "onRequest" }, 400, "invalidBody"],
  ["project thread without cwd", "POST", "/api/sessions", { cwd: null, mode: "project", provider: "codex", approvalMode: "onRequest" }, 400, "invalidBody"],
  ["project thread in an unknown folder", "POST", "/api/sessions", { cwd: "/nope", mode: "project", provider: "codex", approvalMode: "onRequest" }, 404, "projectNotFound"],
  ["image thread on Muse", "POST", "/api/sessions", { cwd: null, mode: "image", provider: "muse", approvalMode: "onRequest" }, 400, "unsupportedMode"],
  ["missing approvalMode", "POST", "/api/sessions", { cwd: null, mode: "chat", provider: "codex" }, 400, "invalidBody"],
  ["empty session patch", "PATCH", `/api/sessions/${S()}`, {}, 400, "invalidBody"],
  ["blank title", "PATCH", `/api/sessions/${S()}`, { title: "   " }, 400, "invalidBody"],
  ["unknown session (patch)", "PATCH", "/api/sessions/codex%3Anope", { title: "x" }, 404, "sessionNotFound"],
  ["unknown session (resume)", "POST", "/api/sessions/nope/resume", {}, 404, "sessionNotFound"],
  ["turn without text", "POST", "/api/turns", { sessionId: "x" }, 400, "invalidBody"],
  ["turn with a numeric session id", "POST", "/api/turns", { sessionId: 1, text: "x" }, 400, "invalidBody"],
  ["turn on an unknown session", "POST", "/api/turns", { sessionId: "codex:nope", text: "hi" }, 404, "sessionNotFound"],
  ["empty turn", "POST", "/api/turns", { sessionId: sid, text: "  " }, 400, "emptyMessage"],
  ["unknown ifBusy", "POST", "/api/turns", { sessionId: sid, text: "hi", ifBusy: "now" }, 400, "invalidBody"],
  ["eleven attachments", "POST", "/api/turns", { sessionId: sid, text: "hi", attachments: Array(11).fill({ name: "a", mediaType: "text/plain", base64: "" }) }, 400, "invalidBody"],
  ["attachment that is not base64", "POST", "/api/turns", { sessionId: sid, text: "hi", attachments: [{ name: "a", mediaType: "text/plain", base64: "%%%" }] }, 400, "invalidBody"],
  ["unknown effort", "POST", `/api/sessions/${S()}/effort`, { reasoningEffort: "extreme" }, 400, "invalidBody"],
  ["unknown approval mode", "POST", `/api/sessions/${S()}/approval-mode`, { mode: "yolo" }, 400, "invalidBody"],
  ["model without modelId", "POST", `/api/sessions/${S()}/model`, { model: {} }, 400, "invalidBody"],
  ["unqueue without turn", "POST", "/api/turns/unqueue", { sessionId: sid }, 400, "invalidBody"],
  ["decide without choice", "POST", "/api/approvals/decide", { sessionId: sid, approvalId: "a" }, 400, "invalidBody"],
  ["decide on an unknown approval", "POST", "/api/approvals/decide", { sessionId: sid, approvalId: "a", choiceId: "c", feedback: null }, 404, "approvalNotFound"],
  ["answers not a list", "POST", "/api/user-input/answer", { sessionId: sid, userInputId: "u", answers: "Red" }, 400, "invalidBody"],
  ["answer to an unknown question", "POST", "/api/user-input/answer", { sessionId: sid, userInputId: "u", answers: [] }, 404, "userInputNotFound"],
  ["unknown preference key", "PATCH", "/api/preferences", { preferences: { colour: "red" } }, 400, "invalidBody"],
  ["preference of the wrong type", "PATCH", "/api/preferences", { preferences: { zoom: "big" } }, 400, "invalidBody"],
  ["preferences not an object", "PATCH", "/api/preferences", { preferences: [] }, 400, "invalidBody"],
  ["a per-provider preference of no provider", "PATCH", "/api/preferences", { preferences: { providerModels: { nobody: "m" } } }, 400, "invalidBody"],
  ["title settings with an unknown key", "PATCH", "/api/title-settings", { enabled: true, colour: 1 }, 400, "invalidBody"],
  ["OpenRouter key with blanks", "POST", "/api/providers/openrouter/key", { apiKey: "sk or v1", remember: false, forget: false }, 400, "invalidKey"],
  ["remembering a key without a credential store", "POST", "/api/providers/openrouter/key", { apiKey: "sk-or-v1-abc", remember: true }, 409, "noCredentialStore"],
  ["Quorvex code of five digits", "POST", "/api/providers/quorvex/verify-code", { email: "a@b.example", code: "12345" }, 400, "invalidBody"],
  ["set-up without confirmation", "POST", "/api/providers/codex/setup", { action: "install", confirmed: false }, 400, "invalidBody"],
  ["install of an agent without a known installer", "POST", "/api/providers/muse/setup", { action: "install", confirmed: true }, 409, "installUnknown"],
  ["set-up of a hosted provider", "POST", "/api/providers/openrouter/setup", { action: "login", confirmed: true }, 400, "setupUnsupported"],
  ["discover in an unknown folder", "POST", "/api/discover", { cwd: "/nope" }, 404, "projectNotFound"],
  ["hide an unknown project", "DELETE", "/api/projects?cwd=%2Fnope", undefined, 404, "projectNotFound"],
  ["hide without cwd", "DELETE", "/api/projects", undefined, 400, "invalidQuery"],
  ["archived=maybe", "GET", "/api/sessions?archived=maybe", undefined, 400, "invalidQuery"],
  ["models of an unknown provider", "GET", "/api/models?provider=gpt", undefined, 400, "invalidQuery"],
  ["models of an unknown session", "GET", "/api/models?sessionId=codex%3Anope", undefined, 404, "sessionNotFound"],
  // last: the server closes the connection of an oversized upload
  ["oversized body", "PATCH", "/api/preferences", big(9 * 1024 * 1024), 413, "bodyTooLarge"],
];

test("a body without a content type or with one that lies is still parsed and checked as JSON", async () => {
  const res = await fetch(s.url + "/api/projects", { method: "POST", headers: { authorization: `Bearer ${s.token}`, "content-type": "text/plain" }, body: "{bad" });
  assert.equal(res.status, 400);
  assert.equal((await res.json()).kind, "invalidJson");
});

test("malformed requests answer 4xx with error and kind, and the server stays up", async () => {
  for (const [name, method, path, body, status, kind] of CASES()) {
    const r = await s.api(method, path, body);
    assert.equal(r.status, status, `${name}: ${JSON.stringify(r.body)}`);
    assert.equal(r.body.kind, kind, name);
    assert.equal(typeof r.body.error, "string", name);
  }
  assert.equal((await s.api("GET", "/api/env")).status, 200);
  assert.doesNotMatch(s.stderr, /uncaught|unhandled|request failed/);
});

test("an oversized body closes its connection, so the next request is not lost with it", async () => {
  for (let i = 0; i < 3; i++) {
    const r = await s.api("POST", "/api/approvals/decide", JSON.stringify({ feedback: "x".repeat(1_200_000) }));
    assert.equal(r.status, 413);
    assert.equal(r.headers.get("connection"), "close");
    assert.equal((await s.api("GET", "/api/env")).status, 200);
  }
});
