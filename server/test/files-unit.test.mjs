import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, statSync, writeFileSync, readdirSync, utimesSync } from "node:fs";
import { join } from "node:path";
import { checkCloneAddress, redactAddress } from "../src/clone/address.ts";
import { outputPage } from "../src/output/page.ts";
import { TailBuffer } from "../src/shell/run.ts";
import { atomicWrite, SaveConflict } from "../src/files/save.ts";
import { contentTypeFor, rawHeaders } from "../src/files/kinds.ts";
import { isInside, resolveUserPath } from "../src/files/paths.ts";
import { listSkills, skillBody } from "../src/skills/scan.ts";
import { tempDir } from "./helpers.mjs";

test("clone addresses: https, ssh and scp-like forms only, no option-like hosts", () => {
  const cases = [
    ["https://github.com/acme/tool.git", true],
    ["https://user@git.example.com:8443/team/app", true],
    ["ssh://git@github.com/acme/tool.git", true],
    ["ssh://git@host.example:2222/~/repo.git", true],
    ["git@github.com:acme/tool.git", true],
    ["  git@github.com:acme/tool.git  ", true],
    ["http://github.com/acme/tool.git", false],
    ["git://github.com/acme/tool.git", false],
    ["file:///etc", false],
    ["/home/u/repo", false],
    ["../repo", false],
    ["ext::sh -c touch% /tmp/pwned", false],
    ["ext::sh", false],
    ["fd::17", false],
    ["ssh://-oProxyCommand=touch%20x/repo", false],
    ["ssh://-oProxyCommand=x@host/repo", false],
    ["git@-oProxyCommand=x:repo", false],
    ["-oProxyCommand=x@host:repo", false],
    ["--upload-pack=touch x", false],
    ["git@host:-repo", false],
    ["https://github.com/acme/tool.git\n--config=x", false],
    ["https://github.com", false],
    ["https://%zz@github.com/acme/tool.git", false],
    ["ssh://%@host/repo", false],
    ["https://exa mple.com/r.git", false],
    ["", false],
    [42, false],
  ];
  for (const [input, ok] of cases) {
    const r = checkCloneAddress(input);
    assert.equal(r.ok, ok, `${JSON.stringify(input)} → ${JSON.stringify(r)}`);
    if (!ok) assert.ok(r.reason.length > 0);
  }
  assert.equal(redactAddress("https://me:s3cret@host/x.git"), "https://me@host/x.git");
});

test("output pages: text ends on a character boundary, binary goes as base64, the end is empty", () => {
  const text = Buffer.from("ab€cd", "utf8"); // € is 3 bytes at offsets 2..4
  const p1 = outputPage(text, 0, 3);
  assert.deepEqual(p1, { content: "ab", offsetBytes: 0, byteLen: 2, eof: false });
  const p2 = outputPage(text, 2, 3);
  assert.deepEqual(p2, { content: "€", offsetBytes: 2, byteLen: 3, eof: false });
  const p3 = outputPage(text, 5, 3);
  assert.deepEqual(p3, { content: "cd", offsetBytes: 5, byteLen: 2, eof: true });
  assert.deepEqual(outputPage(text, 7, 3), { content: "", offsetBytes: 7, byteLen: 0, eof: true });
  const bin = Buffer.from([0, 1, 2, 255]);
  assert.deepEqual(outputPage(bin, 0, 10), { content: bin.toString("base64"), encoding: "base64", offsetBytes: 0, byteLen: 4, eof: true });
});

test("tail buffer keeps the last bytes on a character boundary", () => {
  const t = new TailBuffer(4);
  for (const part of ["one\n", "two\n", "thr€e\n"]) t.push(Buffer.from(part));
  assert.equal(t.truncated, true);
  assert.equal(t.total, 16);
  // The last 4 bytes begin inside "€" (3 bytes), so the kept text starts after it.
  assert.equal(t.text(), "e\n");
  const t8 = new TailBuffer(8);
  for (const part of ["one\n", "two\n", "thr€e\n"]) t8.push(Buffer.from(part));
  assert.equal(t8.text(), "thr€e\n");
  const small = new TailBuffer(100);
  small.push(Buffer.from("hi"));
  assert.deepEqual([small.text(), small.truncated], ["hi", false]);
});

test("atomic save: conflict on a stale base time, permissions kept, no temporary file left", () => {
  const dir = tempDir();
  const f = join(dir, "notes.md");
  writeFileSync(f, "old", { mode: 0o600 });
  utimesSync(f, new Date(1_000_000), new Date(1_000_000));
  const base = statSync(f).mtimeMs;
  assert.throws(() => atomicWrite(f, "mine", base - 1), SaveConflict);
  assert.equal(readFileSync(f, "utf8"), "old");
  const m = atomicWrite(f, "new", base);
  assert.equal(readFileSync(f, "utf8"), "new");
  assert.equal(m, statSync(f).mtimeMs);
  assert.equal(statSync(f).mode & 0o777, 0o600);
  assert.throws(() => atomicWrite(join(dir, "gone.md"), "x", base), SaveConflict); // vanished since read
  atomicWrite(join(dir, "fresh.md"), "x", null); // forced save creates it
  assert.deepEqual(readdirSync(dir).sort(), ["fresh.md", "notes.md"]);
});

test("raw content types never make HTML or script active, and always carry nosniff and the sandbox", () => {
  const cases = [
    ["page.html", null, true, "text/plain; charset=utf-8"],
    ["page.htm", "text/html", true, "text/plain; charset=utf-8"],
    ["x.xhtml", "application/xhtml+xml", true, "text/plain; charset=utf-8"],
    ["a.js", "text/javascript", true, "text/plain; charset=utf-8"],
    ["logo.svg", null, true, "image/svg+xml"],
    ["pasted", "image/svg+xml", true, "image/svg+xml"],
    ["photo.png", null, false, "image/png"],
    ["photo.png", "text/html", false, "text/plain; charset=utf-8"],
    ["clip.mp4", null, false, "video/mp4"],
    ["doc.pdf", null, false, "application/pdf"],
    ["main.rs", null, true, "text/plain; charset=utf-8"],
    ["blob.bin", null, false, "application/octet-stream"],
    ["weird", "text/html; charset=x", false, "application/octet-stream"],
  ];
  for (const [name, declared, isText, want] of cases) assert.equal(contentTypeFor(name, declared, isText), want, name);
  const h = rawHeaders("image/png");
  assert.equal(h["X-Content-Type-Options"], "nosniff");
  assert.equal(h["Content-Security-Policy"], "sandbox");
  assert.match(rawHeaders("image/svg+xml")["Content-Security-Policy"], /^sandbox; default-src 'none'/);
});

test("user paths: ~ and relative forms resolve from the home folder; containment is by segment", () => {
  assert.equal(resolveUserPath("~", "/home/u"), "/home/u");
  assert.equal(resolveUserPath("~/", "/home/u"), "/home/u");
  assert.equal(resolveUserPath("~\\code", "/home/u"), "/home/u/code");
  assert.equal(resolveUserPath("code/app/", "/home/u"), "/home/u/code/app");
  assert.equal(resolveUserPath("/srv/../etc/", "/home/u"), "/etc");
  assert.equal(resolveUserPath("/", "/home/u"), "/");
  assert.equal(isInside("/a/b", "/a/b/c"), true);
  assert.equal(isInside("/a/b", "/a/bc"), false);
  assert.equal(isInside("/a/b", "/a"), false);
});

test("skills: project skills shadow personal ones; front matter gives the fields; bodies by id", () => {
  const root = tempDir();
  const home = tempDir();
  const put = (base, id, text) => {
    mkdirSync(join(base, ".muse", "skills", id), { recursive: true });
    writeFileSync(join(base, ".muse", "skills", id, "SKILL.md"), text);
  };
  put(root, "review", "---\nname: team:review\ndescription: Reviews the diff. Then more.\nargument-hint: \"[files]\"\nactivation: user-invocable-only\n---\nLook at the diff.\n");
  put(home, "review", "---\nname: review\n---\npersonal\n");
  put(home, "notes", "no front matter here");
  mkdirSync(join(root, ".muse", "skills", ".hidden"), { recursive: true });
  const skills = listSkills(root, home);
  assert.deepEqual(skills, [
    { id: "review", name: "team:review", description: "Reviews the diff. Then more.", argumentHint: "[files]", activation: "user-invocable-only", scope: "project" },
    { id: "notes", name: "notes", description: "", activation: "model-invocable", scope: "user" },
  ]);
  assert.equal(skillBody(root, home, "review"), "Look at the diff.");
  assert.equal(skillBody(root, home, "notes"), "no front matter here");
  assert.equal(skillBody(root, home, "../review"), null);
  assert.equal(skillBody(root, home, "missing"), null);
});

test("raw headers: every type is sandboxed except PDF, which the viewer needs unsandboxed but script-free", () => {
  for (const type of ["image/png", "text/plain; charset=utf-8", "video/mp4", "application/octet-stream"]) {
    assert.equal(rawHeaders(type)["Content-Security-Policy"], "sandbox");
  }
  const pdf = rawHeaders("application/pdf");
  assert.doesNotMatch(pdf["Content-Security-Policy"], /sandbox/);
  assert.match(pdf["Content-Security-Policy"], /script-src 'none'/);
  assert.match(pdf["Content-Security-Policy"], /object-src 'none'/);
  // The webview's own PDF viewer lays its page out with inline styles; without them it shows a
  // 300 × 150 box in the corner of the pane.
  assert.match(pdf["Content-Security-Policy"], /style-src 'unsafe-inline'/);
  assert.equal(pdf["X-Content-Type-Options"], "nosniff");
});
