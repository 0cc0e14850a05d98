import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import net from "node:net";
import http from "node:http";
import { randomUUID } from "node:crypto";
import { writeFileSync, readFileSync, existsSync, chmodSync, rmSync } from "node:fs";
import { join, dirname } from "node:path";
import { startServer, openEvents, tempDir } from "./helpers.mjs";

// A stand-in for the shell's credential broker: one JSON request per connection, token checked.
// `saveDelayMs` holds a save's reply back, as the Secret Service does while it asks the user.
function fakeBroker({ saveDelayMs = 0 } = {}) {
  const token = randomUUID();
  const store = new Map();
  const requests = [];
  // Half-open, as the real broker: the client has ended its side, the reply may still come later.
  const server = net.createServer({ allowHalfOpen: true }, (sock) => {
    let buf = "";
    sock.setEncoding("utf8");
    sock.on("data", (d) => (buf += d));
    sock.on("end", () => {
      let req;
      try { req = JSON.parse(buf); } catch { return sock.destroy(); }
      requests.push(req);
      if (req.token !== token) return sock.destroy();
      const account = req.account ?? "openrouter";
      if (req.action === "read") sock.end(JSON.stringify({ key: store.get(account) ?? null, ok: true }));
      else if (req.action === "save") setTimeout(() => { store.set(account, req.key); sock.end(JSON.stringify({ key: null, ok: true })); }, saveDelayMs);
      else if (req.action === "forget") { store.delete(account); sock.end(JSON.stringify({ key: null, ok: true })); }
      else sock.end(JSON.stringify({ ok: false }));
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ token, store, requests, addr: `127.0.0.1:${server.address().port}`, close: () => server.close() })));
}

// A local OpenAI-compatible service standing in for OpenRouter.
function fakeOpenRouter() {
  const calls = [];
  let flakyDone = false;
  const server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      calls.push({ path: req.url, auth: req.headers.authorization, body: body ? JSON.parse(body) : null });
      if (req.url === "/api/v1/models") {
        res.setHeader("content-type", "application/json");
        return res.end(JSON.stringify({ data: [
          { id: "fake/chat", name: "Fake Chat", context_length: 8000, pricing: { prompt: "0.000001", completion: "0.000002" }, architecture: { input_modalities: ["text"], output_modalities: ["text"] } },
          { id: "fake/painter", name: "Fake Painter", pricing: { prompt: "0", completion: "0" }, architecture: { input_modalities: ["text"], output_modalities: ["image", "text"] } },
        ] }));
      }
      if (req.url === "/api/v1/chat/completions") {
        if (req.headers.authorization !== "Bearer sk-or-good") {
          res.statusCode = 401;
          return res.end(JSON.stringify({ error: { message: "No auth credentials found" } }));
        }
        const parsed = JSON.parse(body);
        if (parsed.model === "fake/painter") {
          res.setHeader("content-type", "application/json");
          return res.end(JSON.stringify({ choices: [{ message: { content: "A red square", images: [{ image_url: { url: "data:image/png;base64,iVBORw0KGgo=" } }] } }], usage: { prompt_tokens: 5, completion_tokens: 0, cost: 0.04 } }));
        }
        if (parsed.messages.at(-1).content === "flaky" && !flakyDone) {
          flakyDone = true;
          res.statusCode = 503;
          return res.end(JSON.stringify({ error: { message: "overloaded" } }));
        }
        res.setHeader("content-type", "text/event-stream");
        const chunks = ["Hel", "lo ", "there"];
        for (const c of chunks) res.write(`data: ${JSON.stringify({ choices: [{ delta: { content: c } }] })}\n\n`);
        res.write(`data: ${JSON.stringify({ choices: [{ delta: {} }], usage: { prompt_tokens: 11, completion_tokens: 3, total_tokens: 14 } })}\n\n`);
        return res.end("data: [DONE]\n\n");
      }
      res.statusCode = 404;
      res.end();
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ calls, url: `http://127.0.0.1:${server.address().port}/api/v1`, close: () => server.close() })));
}

let broker, or;
before(async () => { broker = await fakeBroker(); or = await fakeOpenRouter(); });
after(() => { broker.close(); or.close(); });

const status = async (s) => (await s.api("GET", "/api/providers?refresh=true")).body.providers.find((p) => p.id === "openrouter");

test("without a broker the OpenRouter key is held in memory only and never returned or logged", async () => {
  const s = await startServer({ env: { OSTRAVINE_OPENROUTER_URL: or.url } });
  try {
    assert.deepEqual((await status(s)).credentials, { persistentSupported: false, saved: false, source: "none" });
    assert.equal((await s.api("POST", "/api/providers/openrouter/key", { apiKey: "sk-or-secret-1", remember: false, forget: false })).status, 200);
    const st = await status(s);
    assert.equal(st.configured, true);
    assert.equal(st.credentials.source, "session");
    const everything = JSON.stringify((await s.api("GET", "/api/providers")).body) + s.stderr;
    assert.ok(!everything.includes("sk-or-secret-1"));
    await s.api("POST", "/api/providers/openrouter/key", { apiKey: "", remember: false, forget: false });
    assert.equal((await status(s)).credentials.source, "none");
  } finally {
    await s.stop();
    s.cleanup();
  }
});

test("with the broker a remembered key is saved there, read back after a restart and forgotten on request", async () => {
  const dataDir = tempDir();
  const env = { OSTRAVINE_CREDENTIAL_BROKER: broker.addr, OSTRAVINE_CREDENTIAL_TOKEN: broker.token, OSTRAVINE_OPENROUTER_URL: or.url };
  const a = await startServer({ dataDir, env });
  try {
    assert.equal((await status(a)).credentials.persistentSupported, true);
    assert.equal((await a.api("POST", "/api/providers/openrouter/key", { apiKey: "sk-or-saved", remember: true, forget: false })).status, 200);
    assert.equal(broker.store.get("openrouter"), "sk-or-saved");
    assert.ok(broker.requests.every((r) => r.token === broker.token));
    assert.deepEqual((await status(a)).credentials, { persistentSupported: true, saved: true, source: "system" });
  } finally {
    await a.stop();
  }
  const b = await startServer({ dataDir, env });
  try {
    assert.deepEqual((await status(b)).credentials, { persistentSupported: true, saved: true, source: "system" });
    await b.api("POST", "/api/providers/openrouter/key", { apiKey: "", forget: true });
    assert.equal(broker.store.has("openrouter"), false);
    assert.equal((await status(b)).credentials.saved, false);
    assert.ok(!b.stderr.includes("sk-or-saved"));
  } finally {
    await b.stop();
    b.cleanup();
  }
});

test("a save waits for the broker while the system asks the user, and the first save succeeds", async () => {
  // A new login keyring: the Secret Service first asks for the keyring's password, which takes
  // a person several seconds, and only then stores the key.
  const slow = await fakeBroker({ saveDelayMs: 4500 });
  const s = await startServer({ env: { OSTRAVINE_CREDENTIAL_BROKER: slow.addr, OSTRAVINE_CREDENTIAL_TOKEN: slow.token, OSTRAVINE_OPENROUTER_URL: or.url } });
  try {
    const r = await s.api("POST", "/api/providers/openrouter/key", { apiKey: "sk-or-first", remember: true, forget: false });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    assert.equal(slow.store.get("openrouter"), "sk-or-first");
    assert.deepEqual((await status(s)).credentials, { persistentSupported: true, saved: true, source: "system" });
  } finally {
    await s.stop();
    s.cleanup();
    slow.close();
  }
});

test("a broker that refuses the token shows as an unreadable store, not as a saved key", async () => {
  const s = await startServer({ env: { OSTRAVINE_CREDENTIAL_BROKER: broker.addr, OSTRAVINE_CREDENTIAL_TOKEN: "wrong", OSTRAVINE_OPENROUTER_URL: or.url } });
  try {
    const st = await status(s);
    assert.equal(st.credentials.saved, false);
    assert.equal(typeof st.credentials.error, "string");
    const r = await s.api("POST", "/api/providers/openrouter/key", { apiKey: "sk-or-x", remember: true });
    assert.equal(r.status, 502);
    assert.equal(r.body.kind, "credentialStoreFailed");
  } finally {
    await s.stop();
    s.cleanup();
  }
});

test("an OpenRouter turn streams the reply, reports token usage and replays the history; bad or missing keys fail the turn", async () => {
  const s = await startServer({ env: { OSTRAVINE_OPENROUTER_URL: or.url, OSTRAVINE_RETRY_DELAY_MS: "10" } });
  try {
    const ev = await openEvents(s);
    const models = (await s.api("GET", "/api/models?provider=openrouter")).body.models;
    assert.deepEqual(models.map((m) => m.modelId), ["fake/chat"]);
    assert.deepEqual(models[0].cost, { input: 1, output: 2, currency: "USD" });
    assert.deepEqual((await s.api("GET", "/api/models?provider=openrouter&mode=image")).body.models.map((m) => m.modelId), ["fake/painter"]);
    const sid = (await s.api("POST", "/api/sessions", { cwd: null, mode: "chat", provider: "openrouter", approvalMode: "onRequest", modelId: "fake/chat" })).body.session.sessionId;
    assert.match(sid, /^openrouter:/);
    const done = (pred) => ev.next((e) => e.msg?.method === "turn/completed" && e.msg.sessionId === sid && pred(e.msg.params));

    await s.api("POST", "/api/turns", { sessionId: sid, text: "first" });
    const noKey = await done(() => true);
    assert.equal(noKey.msg.params.error.kind, "notConfigured");

    await s.api("POST", "/api/providers/openrouter/key", { apiKey: "sk-or-bad" });
    await s.api("POST", "/api/turns", { sessionId: sid, text: "second" });
    const bad = await done((p) => p.error?.kind === "auth");
    assert.match(bad.msg.params.error.message, /rejected the API key/);

    await s.api("POST", "/api/providers/openrouter/key", { apiKey: "sk-or-good" });
    const turn = (await s.api("POST", "/api/turns", { sessionId: sid, text: "third" })).body;
    const ok = await done((p) => p.turnId === turn.turnId);
    assert.equal(ok.msg.params.terminal, "completed");
    const mine = ev.all.filter((e) => e.msg?.sessionId === sid && e.msg.type === "msp").map((e) => e.msg);
    assert.equal(mine.filter((m) => m.method === "item/delta" && m.params.turnId === turn.turnId).map((m) => m.params.delta).join(""), "Hello there");
    const usage = mine.find((m) => m.method === "session/tokenUsage");
    assert.equal(usage.params.promptTokens, 11);
    assert.deepEqual(usage.params.cumulative, { promptTokens: 11, outputTokens: 3, totalTokens: 14 });
    assert.deepEqual(mine.find((m) => m.method === "session/contextUsage").params, { usedTokens: 14, windowTokens: 8000, pressure: "normal" });

    const last = or.calls.filter((c) => c.path === "/api/v1/chat/completions").at(-1);
    assert.equal(last.auth, "Bearer sk-or-good");
    assert.equal(last.body.model, "fake/chat");
    assert.deepEqual(last.body.messages.map((m) => [m.role, m.content]), [["user", "first"], ["user", "second"], ["user", "third"]]);

    const flaky = (await s.api("POST", "/api/turns", { sessionId: sid, text: "flaky" })).body;
    const retry = await ev.next((e) => e.msg?.method === "turn/retryScheduled" && e.msg.params.turnId === flaky.turnId);
    assert.deepEqual(retry.msg.params, { turnId: flaky.turnId, attempt: 1, maxAttempts: 3, nextAttempt: 2, reason: "http_503", retryDelayMs: 10 });
    assert.equal((await done((p) => p.turnId === flaky.turnId)).msg.params.terminal, "completed");
    const img = (await s.api("POST", "/api/sessions", { cwd: null, mode: "image", provider: "openrouter", approvalMode: "onRequest", modelId: "fake/painter" })).body.session.sessionId;
    const paint = (await s.api("POST", "/api/turns", { sessionId: img, text: "a red square" })).body;
    const picture = await ev.next((e) => e.msg?.sessionId === img && e.msg.method === "item/completed" && e.msg.params.item.kind === "generatedImage");
    assert.deepEqual([picture.msg.params.item.imageUrl, picture.msg.params.item.text, picture.msg.params.item.usage], ["data:image/png;base64,iVBORw0KGgo=", "A red square", { cost: 0.04 }]);
    assert.equal((await ev.next((e) => e.msg?.method === "turn/completed" && e.msg.params.turnId === paint.turnId)).msg.params.terminal, "completed");
    assert.deepEqual(or.calls.at(-1).body.modalities, ["image", "text"]);
    const replayed = or.calls.filter((c) => c.path === "/api/v1/chat/completions" && c.body.model === "fake/chat").at(-1).body.messages;
    assert.deepEqual(replayed.at(-2), { role: "assistant", content: "Hello there" });
    ev.close();
  } finally {
    await s.stop();
    s.cleanup();
  }
});

test("Quorvex: e-mail code sign-in, account, checkout and disconnect against a local fake service", async () => {
  const seen = [];
  const q = http.createServer((req, res) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      seen.push({ path: req.url, auth: req.headers.authorization, body: body ? JSON.parse(body) : null });
      const json = (status, v) => { res.statusCode = status; res.setHeader("content-type", "application/json"); res.end(JSON.stringify(v)); };
      const authed = req.headers.authorization === "Bearer qv-token-1";
      if (req.url === "/v1/auth/request-code") return json(200, { ok: true });
      if (req.url === "/v1/auth/verify-code") {
        const b = JSON.parse(body);
        return b.code === "123456" ? json(200, { token: "qv-token-1", user: { email: b.email, credits: 42.5 } }) : json(401, { error: { message: "That code is wrong or has expired." } });
      }
      if (!authed) return json(401, { error: { message: "Not signed in" } });
      if (req.url === "/v1/account") return json(200, { user: { email: "me@example.com", credits: 42.5 }, subscriptions: [{ id: "s1", packageId: "monthly_10", status: "active", currentPeriodEnd: 1800000000, cancelAtPeriodEnd: false }] });
      if (req.url === "/v1/checkout") return json(200, { url: "https://checkout.example/session/1" });
      json(404, {});
    });
  });
  await new Promise((r) => q.listen(0, "127.0.0.1", r));
  const s = await startServer({ env: { OSTRAVINE_QUORVEX_URL: `http://127.0.0.1:${q.address().port}/v1` } });
  try {
    const st = async () => (await s.api("GET", "/api/providers?refresh=true")).body.providers.find((p) => p.id === "quorvex");
    assert.equal((await st()).configured, false);
    const noAccount = await s.api("GET", "/api/providers/quorvex/account");
    assert.equal(noAccount.body.kind, "notConnected");
    assert.equal((await s.api("POST", "/api/providers/quorvex/request-code", { email: "me@example.com" })).status, 200);
    const wrong = await s.api("POST", "/api/providers/quorvex/verify-code", { email: "me@example.com", code: "000000", remember: false });
    assert.equal(wrong.status, 401);
    assert.equal(wrong.body.error, "That code is wrong or has expired.");
    const ok = await s.api("POST", "/api/providers/quorvex/verify-code", { email: "me@example.com", code: "123456", remember: false });
    assert.deepEqual(ok.body, { user: { email: "me@example.com", credits: 42.5 } });
    assert.equal((await st()).configured, true);
    assert.equal((await st()).credentials.source, "session");
    const account = (await s.api("GET", "/api/providers/quorvex/account")).body;
    assert.equal(account.user.credits, 42.5);
    assert.equal(account.subscriptions[0].packageId, "monthly_10");
    assert.deepEqual((await s.api("POST", "/api/providers/quorvex/checkout", { package: "topup_5" })).body, { url: "https://checkout.example/session/1" });
    assert.equal((await s.api("POST", "/api/providers/quorvex/checkout", { package: "topup_1000" })).status, 400);
    assert.ok(!JSON.stringify((await s.api("GET", "/api/providers")).body).includes("qv-token-1"));
    assert.ok(!s.stderr.includes("qv-token-1"));
    await s.api("POST", "/api/providers/quorvex/disconnect", { forget: false });
    assert.equal((await st()).configured, false);
  } finally {
    await s.stop();
    s.cleanup();
    q.close();
  }
});

test("set-up opens a terminal with the install and sign-in commands, and our tokens stay out of its environment", async () => {
  const bin = tempDir("ostravine-term-");
  const out = join(bin, "env.txt");
  // the fake terminal writes its environment, then its arguments one per NUL
  writeFileSync(join(bin, "x-terminal-emulator"), `#!/bin/sh\nenv > "${out}.tmp"\nprintf 'ARGS\\0' >> "${out}.tmp"\nfor a in "$@"; do printf '%s\\0' "$a" >> "${out}.tmp"; done\nmv "${out}.tmp" "${out}"\n`);
  chmodSync(join(bin, "x-terminal-emulator"), 0o755);
  const s = await startServer({
    env: { PATH: `${bin}:${process.env.PATH}`, OSTRAVINE_CREDENTIAL_TOKEN: "broker-secret", OSTRAVINE_CREDENTIAL_BROKER: "127.0.0.1:1" },
  });
  const terminal = async (action) => {
    rmSync(out, { force: true });
    const r = await s.api("POST", "/api/providers/codex/setup", { action, confirmed: true });
    assert.equal(r.status, 200, JSON.stringify(r.body));
    for (let i = 0; i < 100 && !existsSync(out); i++) await new Promise((res) => setTimeout(res, 20));
    const [env, args] = readFileSync(out, "utf8").split("ARGS\0");
    return { env, args: args.split("\0").slice(0, -1), message: r.body.message };
  };
  try {
    const close = 'printf "\\nPress Enter to close. "; read _';
    const install = await terminal("install");
    assert.deepEqual(install.args, ["-e", "sh", "-c", `npm install --global @openai/codex @zed-industries/codex-acp && codex login; ${close}`]);
    assert.match(install.message, /npm install --global @openai\/codex @zed-industries\/codex-acp then codex login/);
    const login = await terminal("login");
    assert.deepEqual(login.args, ["-e", "sh", "-c", `codex login; ${close}`]);
    assert.doesNotMatch(login.env, /OSTRAVINE_SERVER_TOKEN|OSTRAVINE_CREDENTIAL_TOKEN|OSTRAVINE_CREDENTIAL_BROKER/);
    assert.ok(!login.env.includes(s.token) && !login.env.includes("broker-secret"));
  } finally {
    await s.stop();
    s.cleanup();
  }
});

test("with the Codex CLI on PATH but not its adapter, the set-up guide and a turn say the adapter is missing and how to install it", async () => {
  const bin = tempDir("ostravine-cli-");
  writeFileSync(join(bin, "codex"), "#!/bin/sh\nexit 0\n");
  chmodSync(join(bin, "codex"), 0o755);
  const s = await startServer({ env: { PATH: `${bin}:${dirname(process.execPath)}:/usr/bin:/bin` } });
  const ev = await openEvents(s);
  try {
    const missing = /Codex CLI is installed, but its Agent Client Protocol adapter is missing: the "codex-acp" command was not found on PATH\. Install it with `npm install --global @zed-industries\/codex-acp`/;
    const codex = (await s.api("GET", "/api/providers")).body.providers.find((p) => p.id === "codex");
    assert.equal(codex.setup.installed, false);
    assert.match(codex.setup.missing, missing);
    assert.equal(codex.detail, "Codex CLI found · its protocol adapter is missing");
    assert.equal(codex.setup.docsUrl, "https://developers.openai.com/codex/cli");
    const cwd = tempDir("ostravine-project-");
    assert.equal((await s.api("POST", "/api/projects", { cwd })).status, 200);
    await s.api("PATCH", "/api/title-settings", { enabled: false });
    const sid = (await s.api("POST", "/api/sessions", { cwd, mode: "project", provider: "codex", approvalMode: "onRequest" })).body.session.sessionId;
    await s.api("POST", "/api/turns", { sessionId: sid, text: "hello" });
    const done = await ev.next((e) => e.msg?.type === "msp" && e.msg.sessionId === sid && e.msg.method === "turn/completed");
    assert.equal(done.msg.params.error.kind, "agentMissing");
    assert.match(done.msg.params.error.message, missing);
    // without the CLI either, the plain message; agents without a known guide have no address
    rmSync(join(bin, "codex"));
    const list = (await s.api("GET", "/api/providers?refresh=true")).body.providers;
    assert.equal(list.find((p) => p.id === "codex").setup.missing, undefined);
    assert.deepEqual(list.filter((p) => p.setup).map((p) => [p.id, p.setup.docsUrl]), [["codex", "https://developers.openai.com/codex/cli"], ["muse", ""], ["antigravity", ""]]);
  } finally {
    ev.close();
    await s.stop();
    s.cleanup();
  }
});
