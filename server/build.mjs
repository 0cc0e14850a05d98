// Bundles the server into one CommonJS file for Node 24 (no native modules).
import { build } from "esbuild";
import { readFileSync } from "node:fs";

const pkg = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8"));

await build({
  entryPoints: ["src/main.ts"],
  outfile: "dist/server.cjs",
  bundle: true,
  platform: "node",
  target: "node24",
  format: "cjs",
  sourcemap: false,
  legalComments: "none",
  minify: true,
  keepNames: false,
  logLevel: "warning",
  define: { __SERVER_VERSION__: JSON.stringify(pkg.version) },
});
