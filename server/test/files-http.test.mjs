// The files panel, folder browser and open calls over real HTTP against dist/server.cjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, symlinkSync, readFileSync, readdirSync, statSync, existsSync, chmodSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { startServer, tempDir } from "./helpers.mjs";

const SECRET = "TOP-SECRET-CONTENT";
let base, home, proj, secret, server, cwd, recordFile;

function layout() {
  base = tempDir("ostravine-files-");
  home = join(base, "home");
  proj = join(home, "code", "app");
  secret = join(base, "secret");
  mkdirSync(join(proj, "sub"), { recursive: true });
  mkdirSync(join(proj, ".git"), { recursive: true });
  mkdirSync(join(proj, "node_modules", "dep"), { recursive: true });
  mkdirSync(secret, { recursive: true });
  writeFileSync(join(secret, "secret.txt"), SECRET);
  writeFileSync(join(proj, "README.md"), "# App\n\nHello.\n");
  writeFileSync(join(proj, "sub", "a.txt"), "alpha\n");
  writeFileSync(join(proj, ".git", "a.txt"), "git internals\n");
  writeFileSync(join(proj, "node_modules", "dep", "a.txt"), "dep\n");
  writeFileSync(join(proj, "img.png"), Buffer.from("89504e470d0a1a0a0000000d49484452", "hex"));
  writeFileSync(join(proj, "page.html"), "<script>fetch('/api/projects')</script>");
  writeFileSync(join(proj, "logo.svg"), '<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>');
  writeFileSync(join(proj, "blob.dat"), Buffer.from([0, 159, 146, 150, 0, 1]));
  writeFileSync(join(proj, "big.txt"), "x".repeat(600 * 1024));
  symlinkSync(secret, join(proj, "out"));
  symlinkSync(join(secret, "secret.txt"), join(proj, "outfile"));
  symlinkSync(join(proj, "sub"), join(proj, "inlink"));
  symlinkSync(join(base, "nowhere", "x"), join(proj, "dangling"));
  // The open calls go to a recorder that writes down the arguments it was given.
  recordFile = join(base, "opened.jsonl");
  const recorder = join(base, "recorder");
  writeFileSync(recorder, `#!/usr/bin/env node\nrequire("fs").appendFileSync(${JSON.stringify(recordFile)}, JSON.stringify(process.argv.slice(2)) + "\\n");\n`);
  chmodSync(recorder, 0o755);
  return recorder;
}

before(async () => {
  const recorder = layout();
  server = await startServer({ env: { HOME: home, OSTRAVINE_OPEN_PATH: recorder, OSTRAVINE_CODE_PATH: recorder } });
  const added = await server.api("POST", "/api/projects", { cwd: proj });
  assert.equal(added.status, 200, JSON.stringify(added.body));
  cwd = added.body.project.cwd;
});
after(async () => {
  await server?.stop();
  server?.cleanup();
});

const qs = (o) => new URLSearchParams(o).toString();

test("containment: traversal, absolute, Windows, encoded, NUL and link-out paths never escape", async () => {
  const paths = [
    "../../../secret/secret.txt",
    "sub/../../../../secret/secret.txt",
    "..",
    "/etc/passwd",
    join(secret, "secret.txt"),
    "\\etc\\passwd",
    "..\\..\\..\\secret\\secret.txt",
    "sub\\..\\..\\..\\..\\secret",
    "C:\\Windows\\win.ini",
    "C:/Windows/win.ini",
    "c:secret",
    "\\\\server\\share\\secret.txt",
    "//server/share",
    "%2e%2e/%2e%2e/%2e%2e/secret/secret.txt",
    "%2E%2E%2F%2E%2E%2Fsecret",
    "sub%2f..%2f..",
    "sub%5c..%5c..",
    "out/secret.txt",
    "out",
    "outfile",
    "inlink/../../../../secret/secret.txt",
    "dangling",
    "sub/a.txt\0.png",
    "~/secret",
    "...",
    ".. ",
    "README.md:stream",
  ];
  const calls = [
    ["GET", (p) => `/api/files/read?${qs({ cwd, path: p })}`],
    ["GET", (p) => `/api/files/raw?${qs({ cwd, path: p })}`],
    ["GET", (p) => `/api/files/list?${qs({ cwd, path: p })}`],
    ["POST", () => "/api/files/open", (p) => ({ cwd, path: p })],
    ["PUT", () => "/api/files/write", (p) => ({ cwd, path: p, content: "overwritten", baseMtimeMs: null })],
    ["PUT", () => "/api/files/write", (p) => ({ cwd, path: `${p}/new.txt`, content: "planted", baseMtimeMs: null })],
  ];
  const openedBefore = existsSync(recordFile) ? readFileSync(recordFile, "utf8") : "";
  for (const p of paths) {
    for (const [verb, url, bodyOf] of calls) {
      const r = await server.api(verb, url(p), bodyOf?.(p));
      const what = `${verb} ${JSON.stringify(p)} → ${r.status} ${JSON.stringify(r.body)}`;
      assert.ok(r.status === 400 || r.status === 403, what);
      assert.equal(typeof r.body.error, "string", what);
      assert.equal(typeof r.body.kind, "string", what);
      assert.ok(!JSON.stringify(r.body).includes(SECRET), what);
    }
  }
  // Once percent-decoded by the query string: a plain ".." reaches the server and is refused.
  for (const wire of ["..%2F..%2F..%2Fsecret%2Fsecret.txt", "..%5C..%5C..%5Csecret", "sub%2F%00"]) {
    const r = await server.api("GET", `/api/files/read?cwd=${encodeURIComponent(cwd)}&path=${wire}`);
    assert.ok(r.status === 400 || r.status === 403, `${wire} → ${r.status}`);
  }
  assert.equal(readFileSync(join(secret, "secret.txt"), "utf8"), SECRET);
  assert.deepEqual(readdirSync(secret), ["secret.txt"]);
  assert.equal(existsSync(recordFile) ? readFileSync(recordFile, "utf8") : "", openedBefore);

  // A folder that is not a registered project is refused whatever the path.
  for (const other of [secret, `${cwd}/../../../secret`, "relative/app", join(base, "home")]) {
    const r = await server.api("GET", `/api/files/read?${qs({ cwd: other, path: "secret.txt" })}`);
    assert.equal(r.status, 403, other);
    assert.equal(r.body.kind, "projectNotRegistered");
  }
  // Inside the project, including through a link that stays inside, everything works.
  for (const p of ["sub/a.txt", "./sub//a.txt", "inlink/a.txt", "sub\\a.txt"]) {
    const r = await server.api("GET", `/api/files/read?${qs({ cwd, path: p })}`);
    assert.equal(r.status, 200, p);
    assert.equal(r.body.content, "alpha\n");
  }
});

test("files list: folders first, workspace paths, sizes; reading tells kinds, truncation and missing files", async () => {
  const root = await server.api("GET", `/api/files/list?${qs({ cwd, path: "" })}`);
  assert.equal(root.status, 200);
  assert.equal(root.body.truncated, false);
  const names = root.body.entries.map((e) => `${e.kind}:${e.name}`);
  assert.deepEqual(names.slice(0, 5), ["dir:.git", "dir:inlink", "dir:node_modules", "dir:out", "dir:sub"]);
  assert.ok(names.includes("file:README.md") && names.includes("file:dangling"));
  const sub = await server.api("GET", `/api/files/list?${qs({ cwd, path: "sub" })}`);
  assert.deepEqual(sub.body.entries.filter((e) => e.name !== "pipe"), [{ kind: "file", path: "sub/a.txt", name: "a.txt", size: 6 }]);

  const read = async (p) => (await server.api("GET", `/api/files/read?${qs({ cwd, path: p })}`)).body;
  const md = await read("README.md");
  assert.deepEqual({ ...md, mtimeMs: typeof md.mtimeMs }, { kind: "markdown", path: "README.md", name: "README.md", size: 14, content: "# App\n\nHello.\n", truncated: false, executable: false, mtimeMs: "number" });
  assert.equal((await read("img.png")).kind, "image");
  assert.equal((await read("img.png")).content, undefined);
  assert.equal((await read("blob.dat")).kind, "binary");
  assert.equal((await read("page.html")).kind, "text");
  const big = await read("big.txt");
  assert.equal(big.truncated, true);
  assert.equal(big.content.length, 512 * 1024);
  assert.equal(big.size, 600 * 1024);

  execFileSync("mkfifo", [join(proj, "sub", "pipe")]);
  const pipe = await server.api("GET", `/api/files/read?${qs({ cwd, path: "sub/pipe" })}`);
  assert.deepEqual([pipe.status, pipe.body.kind], [400, "notAFile"]);

  const gone = await server.api("GET", `/api/files/read?${qs({ cwd, path: "sub/nope.md" })}`);
  assert.equal(gone.status, 404);
  assert.equal(gone.body.kind, undefined);
  assert.match(gone.body.error, /does not exist/);
});

test("saving: a stale baseMtimeMs answers fileChanged; the right one saves; null overwrites", async () => {
  const p = "notes.md";
  writeFileSync(join(proj, p), "v1");
  const first = await server.api("GET", `/api/files/read?${qs({ cwd, path: p })}`);
  writeFileSync(join(proj, p), "changed elsewhere");
  const later = new Date(Date.now() + 5000);
  const { utimesSync } = await import("node:fs");
  utimesSync(join(proj, p), later, later);
  const stale = await server.api("PUT", "/api/files/write", { cwd, path: p, content: "mine", baseMtimeMs: first.body.mtimeMs });
  assert.equal(stale.status, 409);
  assert.equal(stale.body.kind, "fileChanged");
  assert.equal(readFileSync(join(proj, p), "utf8"), "changed elsewhere");

  const fresh = await server.api("GET", `/api/files/read?${qs({ cwd, path: p })}`);
  const ok = await server.api("PUT", "/api/files/write", { cwd, path: p, content: "mine", baseMtimeMs: fresh.body.mtimeMs });
  assert.equal(ok.status, 200);
  assert.equal(readFileSync(join(proj, p), "utf8"), "mine");
  assert.equal(ok.body.mtimeMs, statSync(join(proj, p)).mtimeMs);

  const forced = await server.api("PUT", "/api/files/write", { cwd, path: p, content: "forced", baseMtimeMs: null });
  assert.equal(forced.status, 200);
  assert.equal(readFileSync(join(proj, p), "utf8"), "forced");
  assert.ok(!readdirSync(proj).some((n) => n.endsWith(".tmp")));

  for (const bad of [{ cwd, path: p, content: 1, baseMtimeMs: null }, { cwd, path: p, content: "x" }, { cwd, path: "sub/missing/x.md", content: "x", baseMtimeMs: null }, { cwd, path: "sub", content: "x", baseMtimeMs: null }]) {
    const r = await server.api("PUT", "/api/files/write", bad);
    assert.ok(r.status >= 400 && r.status < 500 && r.body.kind, JSON.stringify([bad, r.body]));
  }
});

test("a server killed in the middle of saves leaves the old file or a new one, never a mix", async () => {
  const dataDir = tempDir();
  const target = join(proj, "atomic.md");
  const version = (i) => String.fromCharCode(65 + i).repeat(8 * 1024 * 1024);
  writeFileSync(target, version(0));
  const seen = new Set();
  let leftovers = 0;
  for (let round = 1; round <= 6; round++) {
    const s = await startServer({ dataDir, env: { HOME: home } });
    await s.api("POST", "/api/projects", { cwd: proj });
    const sends = [1, 2, 3].map((k) => s.api("PUT", "/api/files/write", { cwd, path: "atomic.md", content: version((round * 3 + k) % 26), baseMtimeMs: null }).catch(() => null));
    await new Promise((r) => setTimeout(r, [0, 30, 90, 160, 260, 420, 700][round]));
    await s.stop();
    await Promise.all(sends);
    const now = readFileSync(target, "latin1");
    assert.equal(now.length, 8 * 1024 * 1024);
    assert.equal(now, now[0].repeat(now.length), `round ${round}: the file mixes two versions`);
    seen.add(now[0]);
    leftovers += readdirSync(proj).filter((n) => n.startsWith(".atomic.md.")).length;
  }
  // A temporary file left behind shows that a kill did land in the middle of a save.
  process.stderr.write(`kill during save: versions seen ${[...seen].join("")}, interrupted saves ${leftovers}\n`);
});

test("raw files: nosniff, a sandbox policy, HTML as text, SVG without scripts, ranges, cookie session", async () => {
  const raw = (p, headers) => server.api("GET", `/api/files/raw?${qs({ cwd, path: p })}`, undefined, { raw: true, headers });
  const cases = [
    ["img.png", "image/png", "sandbox"],
    ["page.html", "text/plain; charset=utf-8", "sandbox"],
    ["logo.svg", "image/svg+xml", /^sandbox; default-src 'none'/],
    ["sub/a.txt", "text/plain; charset=utf-8", "sandbox"],
    ["blob.dat", "application/octet-stream", "sandbox"],
  ];
  for (const [p, type, csp] of cases) {
    const res = await raw(p);
    assert.equal(res.status, 200, p);
    assert.equal(res.headers.get("content-type"), type, p);
    assert.equal(res.headers.get("x-content-type-options"), "nosniff", p);
    if (typeof csp === "string") assert.equal(res.headers.get("content-security-policy"), csp, p);
    else assert.match(res.headers.get("content-security-policy"), csp, p);
  }
  assert.equal(await (await raw("page.html")).text(), "<script>fetch('/api/projects')</script>");

  const part = await raw("sub/a.txt", { range: "bytes=1-3" });
  assert.equal(part.status, 206);
  assert.equal(part.headers.get("content-range"), "bytes 1-3/6");
  assert.equal(await part.text(), "lph");
  assert.equal((await raw("sub/a.txt", { range: "bytes=10-" })).status, 416);

  // The page loads raw files with its cookie session, never with the token in the address.
  const url = `${server.url}/api/files/raw?${qs({ cwd, path: "sub/a.txt" })}`;
  assert.equal((await fetch(url)).status, 401);
  const auth = await fetch(`${server.url}/api/auth`, { method: "POST", headers: { "content-type": "application/json", authorization: `Bearer ${server.token}` }, body: JSON.stringify({ token: server.token }) });
  const cookie = auth.headers.get("set-cookie").split(";")[0];
  const withCookie = await fetch(url, { headers: { cookie } });
  assert.equal(withCookie.status, 200);
  assert.equal(await withCookie.text(), "alpha\n");
});

test("search finds files by name, nearest first, skipping .git, node_modules and links", async () => {
  const r = await server.api("GET", `/api/files/search?${qs({ cwd, q: "A.TXT" })}`);
  assert.equal(r.status, 200);
  assert.deepEqual(r.body.files, [{ path: "sub/a.txt", name: "a.txt" }]);
  const readme = await server.api("GET", `/api/files/search?${qs({ cwd, q: "read" })}`);
  assert.deepEqual(readme.body.files, [{ path: "README.md", name: "README.md" }]);
  assert.deepEqual((await server.api("GET", `/api/files/search?${qs({ cwd, q: "secret" })}`)).body.files, []);
  assert.deepEqual((await server.api("GET", `/api/files/search?${qs({ cwd, q: "  " })}`)).body.files, []);
});

test("folder browser: ~ and relative forms from the home folder, folders only, missing folders listed as not existing", async () => {
  const list = async (p) => (await server.api("GET", `/api/fs/list?${qs({ path: p })}`)).body;
  const h = await list("~/");
  assert.equal(h.directory, home);
  assert.equal(h.exists, true);
  assert.equal(h.separator, "/");
  assert.deepEqual(h.entries, [{ name: "code" }]);
  assert.equal(h.parent, base);
  const app = await list("code/app");
  assert.equal(app.directory, proj);
  assert.deepEqual(app.entries.map((e) => e.name), [".git", "inlink", "node_modules", "out", "sub"]);
  const missing = await list("~/code/new-thing");
  assert.deepEqual(missing, { directory: join(home, "code", "new-thing"), parent: join(home, "code"), separator: "/", exists: false, entries: [] });
  const root = await list("/");
  assert.equal(root.parent, "");
  const file = await server.api("GET", `/api/fs/list?${qs({ path: join(proj, "README.md") })}`);
  assert.equal(file.status, 400);
  assert.equal(file.body.kind, "notAFolder");
});

test("reveal and open start the handler with the path as one argument; open only for project folders, reveal for any folder", async () => {
  const odd = join(home, "code", "we ird;$(touch PWNED) `id`");
  mkdirSync(odd, { recursive: true });
  const added = await server.api("POST", "/api/projects", { cwd: odd });
  const oddCwd = added.body.project.cwd;
  const before = existsSync(recordFile) ? readFileSync(recordFile, "utf8").split("\n").filter(Boolean).length : 0;
  const ok = [
    await server.api("POST", "/api/open", { cwd: oddCwd, target: "files" }),
    await server.api("POST", "/api/open", { cwd: oddCwd, target: "editor" }),
    await server.api("POST", "/api/fs/reveal", { path: oddCwd }),
    await server.api("POST", "/api/fs/reveal", { path: join(proj, "sub", "a.txt") }),
    await server.api("POST", "/api/files/open", { cwd, path: "README.md" }),
    // Any existing folder is shown in the file manager, by its real path.
    await server.api("POST", "/api/fs/reveal", { path: secret }),
    await server.api("POST", "/api/fs/reveal", { path: join(proj, "out") }),
    await server.api("POST", "/api/fs/reveal", { path: "~/" }),
  ];
  for (const r of ok) assert.equal(r.status, 200, JSON.stringify(r.body));
  // The handlers run on their own: wait (bounded) until all five have written their line.
  const recorded = () => (existsSync(recordFile) ? readFileSync(recordFile, "utf8").split("\n").filter(Boolean).slice(before) : []);
  for (let waited = 0; recorded().length < ok.length && waited < 10_000; waited += 50) await new Promise((r) => setTimeout(r, 50));
  const lines = recorded().map((l) => JSON.parse(l));
  // Each handler runs on its own, so they may write in any order.
  const expected = [[oddCwd], [oddCwd], [oddCwd], [join(cwd, "sub")], [join(cwd, "README.md")], [realpathSync(secret)], [realpathSync(secret)], [realpathSync(home)]];
  assert.deepEqual(lines.map((l) => JSON.stringify(l)).sort(), expected.map((l) => JSON.stringify(l)).sort());
  assert.ok(!existsSync(join(odd, "PWNED")) && !existsSync(join(home, "code", "PWNED")));

  const refused = [
    // A file outside the projects (also through a link out of one) is not shown, nor is a missing folder.
    await server.api("POST", "/api/fs/reveal", { path: join(secret, "secret.txt") }),
    await server.api("POST", "/api/fs/reveal", { path: join(proj, "outfile") }),
    await server.api("POST", "/api/fs/reveal", { path: join(base, "nowhere") }),
    await server.api("POST", "/api/open", { cwd: secret, target: "files" }),
    await server.api("POST", "/api/open", { cwd, target: "terminal" }),
  ];
  for (const r of refused) assert.ok([400, 403, 404].includes(r.status), JSON.stringify(r.body));
});
