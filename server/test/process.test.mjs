import { test } from "node:test";
import assert from "node:assert/strict";
import net from "node:net";
import { join } from "node:path";
import { spawnServer, exited, tempDir } from "./helpers.mjs";

test("readiness line: one line with one http:// address, printed after listening", async () => {
  const s = await spawnServer({ args: ["--port", "0", "--data-dir", tempDir()] });
  try {
    assert.match(s.line, /^[^\n]*http:\/\/127\.0\.0\.1:\d+\n$/);
    assert.equal(s.line.split("http://").length, 2);
    const url = "http://" + s.line.split("http://")[1].trim();
    const res = await fetch(url + "/api/env", { headers: { authorization: `Bearer ${s.token}` } });
    assert.equal(res.status, 200);
    // stdout is closed now (as the shell does): the server keeps answering.
    const again = await fetch(url + "/api/env", { headers: { authorization: `Bearer ${s.token}` } });
    assert.equal(again.status, 200);
  } finally {
    s.proc.kill("SIGKILL");
  }
});

test("a port that cannot be listened on ends the process promptly with no address line", async () => {
  const blocker = net.createServer();
  await new Promise((r) => blocker.listen(0, "127.0.0.1", r));
  const port = blocker.address().port;
  try {
    const started = Date.now();
    const s = await spawnServer({ args: ["--port", String(port)] });
    const code = await exited(s.proc);
    assert.equal(s.line, null);
    assert.notEqual(code, 0);
    assert.ok(Date.now() - started < 5000);
  } finally {
    blocker.close();
  }
});

test("the shell's OSTRAVINE_SERVER_TOKEN wins over --token; with neither the server refuses to start", async () => {
  const s = await spawnServer({ args: ["--port", "0", "--token", "from-argv"], token: "from-env" });
  try {
    const url = "http://" + s.line.split("http://")[1].trim();
    const get = (t) => fetch(url + "/api/env", { headers: { authorization: `Bearer ${t}` } }).then((r) => r.status);
    assert.equal(await get("from-env"), 200);
    assert.equal(await get("from-argv"), 401);
  } finally {
    s.proc.kill("SIGKILL");
  }
  const none = await spawnServer({ args: ["--port", "0"], token: "" });
  assert.equal(none.line, null);
  assert.notEqual(await exited(none.proc), 0);
  assert.match(none.stderr, /no token/);
});

test("the static client: files with their types, the index for other pages, no way out of the folder, no auth", async () => {
  const root = tempDir("ostravine-static-");
  const { mkdirSync, writeFileSync } = await import("node:fs");
  mkdirSync(join(root, "assets"));
  writeFileSync(join(root, "index.html"), "<!doctype html><title>client</title>");
  writeFileSync(join(root, "assets", "app.js"), "export {}");
  writeFileSync(join(root, "assets", "app.css"), "body{}");
  writeFileSync(join(root, "..", "ostravine-outside.txt"), "secret");
  const s = await spawnServer({ args: ["--port", "0", "--static", root, "--data-dir", tempDir()] });
  const url = "http://" + s.line.split("http://")[1].trim();
  try {
    const cases = [
      ["/", 200, /^text\/html/, /client/],
      ["/assets/app.js", 200, /^text\/javascript/, /export/],
      ["/assets/app.css", 200, /^text\/css/, /body/],
      ["/settings/deep/link", 200, /^text\/html/, /client/],
      ["/..%2fostravine-outside.txt", 200, /^text\/html/, /client/],
      ["/%2e%2e/ostravine-outside.txt", 200, /^text\/html/, /client/],
    ];
    for (const [path, status, type, body] of cases) {
      const res = await fetch(url + path);
      assert.equal(res.status, status, path);
      assert.match(res.headers.get("content-type"), type, path);
      assert.match(await res.text(), body, path);
    }
    const api = await fetch(url + "/api/unknown", { headers: { authorization: `Bearer ${s.token}` } });
    assert.equal(api.headers.get("content-type"), "application/json");
  } finally {
    s.proc.kill("SIGKILL");
  }
});
