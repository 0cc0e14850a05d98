import { test } from "node:test";
import assert from "node:assert/strict";
import net from "node:net";
import { spawnServer, startServer, exited, tempDir } from "./helpers.mjs";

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
