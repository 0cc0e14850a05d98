// A folder of a project swapped for a link between the path check and the open: reads and writes
// refuse it instead of reaching the linked folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, renameSync, symlinkSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { resolveInProject } from "../src/files/paths.ts";
import { inCheckedFolder, openInside } from "../src/files/verified.ts";
import { atomicWrite } from "../src/files/save.ts";
import { tempDir } from "./helpers.mjs";

function project() {
  const base = tempDir("ostravine-swap-");
  const proj = join(base, "proj");
  const secret = join(base, "secret");
  mkdirSync(join(proj, "docs"), { recursive: true });
  mkdirSync(secret);
  writeFileSync(join(proj, "docs", "a.md"), "inside\n");
  writeFileSync(join(secret, "a.md"), "SECRET\n");
  return { proj, secret };
}

// Replaces proj/docs by a link to the secret folder, as another process could after the check.
function swap({ proj, secret }) {
  renameSync(join(proj, "docs"), join(proj, "docs-old"));
  symlinkSync(secret, join(proj, "docs"));
}

test("a file opened after its folder became a link out of the project is refused", async () => {
  const p = project();
  const checked = resolveInProject([p.proj], p.proj, "docs/a.md");
  const fh = await openInside(checked);
  assert.equal((await fh.readFile("utf8")), "inside\n");
  await fh.close();
  swap(p);
  await assert.rejects(openInside(checked), (e) => e.kind === "pathOutsideProject");
});

test("a save after the swap writes nothing outside the project", () => {
  const p = project();
  const checked = resolveInProject([p.proj], p.proj, "docs/a.md");
  swap(p);
  assert.throws(
    () => inCheckedFolder(checked, (folder) => atomicWrite(join(folder, "a.md"), "overwritten", null)),
    (e) => e.kind === "pathOutsideProject",
  );
  assert.equal(readFileSync(join(p.secret, "a.md"), "utf8"), "SECRET\n");
  assert.deepEqual(readdirSync(p.secret), ["a.md"]);
});

test("a save in an unswapped folder goes through the checked folder", () => {
  const p = project();
  const checked = resolveInProject([p.proj], p.proj, "docs/a.md");
  inCheckedFolder(checked, (folder) => atomicWrite(join(folder, "a.md"), "saved\n", null));
  assert.equal(readFileSync(join(p.proj, "docs", "a.md"), "utf8"), "saved\n");
});
