// Bundles the server into one CommonJS file for Node.js 22.13 or newer (the first 22 with
// node:sqlite unflagged, as the shell requires; no native modules). The file is a small loader
// holding the bundle as text: it compiles it through Node's module compile cache in the data
// directory, so that every start after the first skips compiling the server.
import { build } from "esbuild";
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";

const pkg = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8"));

const out = await build({
  entryPoints: ["src/main.ts"],
  write: false,
  outfile: "dist/server.cjs",
  bundle: true,
  platform: "node",
  target: "node22.13",
  format: "cjs",
  sourcemap: false,
  legalComments: "none",
  minify: true,
  keepNames: false,
  logLevel: "warning",
  define: { __SERVER_VERSION__: JSON.stringify(pkg.version) },
});

const LOADER = `"use strict";
const Module = require("node:module");
const i = process.argv.indexOf("--data-dir");
if (i > 1 && process.argv[i + 1] && typeof Module.enableCompileCache === "function") {
  try { Module.enableCompileCache(require("node:path").join(process.argv[i + 1], "compile-cache")); } catch {}
}
const m = new Module(__filename, module);
m.filename = __filename;
m.paths = module.paths;
m._compile(SOURCE, __filename);
`;
mkdirSync("dist", { recursive: true });
const source = out.outputFiles[0].text;
writeFileSync("dist/server.cjs", LOADER.replace("SOURCE", () => JSON.stringify(source)));
