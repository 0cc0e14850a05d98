// Benchmark of the composer (not a test): bundles bench/composer-entry.tsx and runs it under jsdom.
//   - ranking the slash menu over 500 skills, as a share of one 60 Hz frame (16.7 ms), and
//   - a keystroke in a composer beside a 2,000-turn transcript, as a ratio to one beside an empty
//     transcript (1 means the transcript costs typing nothing), with the transcript's re-renders.
// Run with `npm run bench` from web/.

import { mkdtempSync, rmSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { JSDOM } from "jsdom";
import { build } from "vite";

const FRAME_MS = 1000 / 60;
const root = new URL("..", import.meta.url).pathname;
// inside node_modules, so that the bundle finds React and the other packages it leaves external
const out = mkdtempSync(join(root, "node_modules", ".composer-bench-"));

const dom = new JSDOM("<!doctype html><html><body></body></html>", { url: "http://127.0.0.1/", pretendToBeVisual: true });
for (const key of ["window", "document", "navigator", "localStorage", "HTMLElement", "Node", "Element", "getComputedStyle", "requestAnimationFrame", "cancelAnimationFrame", "CSS"]) {
  if (!(key in globalThis) || key === "window" || key === "document" || key === "navigator") {
    Object.defineProperty(globalThis, key, { value: dom.window[key], configurable: true, writable: true });
  }
}
globalThis.IS_REACT_ACT_ENVIRONMENT = false;
dom.window.matchMedia ??= () => ({ matches: false, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} });
globalThis.matchMedia = dom.window.matchMedia;
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};
globalThis.CSS ??= { escape: (s) => s };

try {
  await build({
    root,
    configFile: false,
    logLevel: "silent",
    esbuild: { jsx: "automatic" },
    ssr: { noExternal: [] },
    build: { ssr: "bench/composer-entry.tsx", outDir: out, emptyOutDir: true, minify: false },
  });
  const entry = await import(pathToFileURL(join(out, "composer-entry.js")).href);
  await run(entry);
} finally {
  rmSync(out, { recursive: true, force: true });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function run({ skills, menuFor, typing }) {
  const list = skills(500);
  const queries = ["", "d", "do", "do-thing-4", "rev", "review of module 7", "zzz", "pl9"];
  let sink = 0;
  for (let i = 0; i < 20; i++) for (const q of queries) sink += menuFor(list, q);
  const samples = [];
  for (let i = 0; i < 30; i++) {
    for (const q of queries) {
      const start = performance.now();
      sink += menuFor(list, q);
      samples.push(performance.now() - start);
    }
  }
  const rankMs = median(samples);
  const p95Ms = [...samples].sort((a, b) => a - b)[Math.floor(samples.length * 0.95)];
  console.log(`slash menu over 500 skills: median ${rankMs.toFixed(3)} ms, 95th percentile ${p95Ms.toFixed(3)} ms`);
  console.log(`ratio median / one frame: ${(rankMs / FRAME_MS).toFixed(3)}; 95th percentile / one frame: ${(p95Ms / FRAME_MS).toFixed(3)}`);

  await typing(0, 50);
  await typing(2000, 50);
  const empty = [];
  const long = [];
  let last;
  for (let i = 0; i < 5; i++) {
    empty.push((await typing(0, 200)).keystrokeMs);
    last = await typing(2000, 200);
    long.push(last.keystrokeMs);
  }
  const emptyMs = median(empty);
  const longMs = median(long);
  console.log(`keystroke beside an empty transcript: ${emptyMs.toFixed(3)} ms; beside 2,000 turns: ${longMs.toFixed(3)} ms`);
  console.log(`ratio 2,000 turns / empty: ${(longMs / emptyMs).toFixed(2)} (1 means the transcript costs typing nothing)`);
  console.log(
    `transcript re-renders during 200 keystrokes: ${last.transcriptRendersWhileTyping}; ` +
      `ratio keystroke / one full render of the 2,000-turn transcript: ${(longMs / last.fullTranscriptRenderMs).toFixed(4)}`,
  );
  if (sink === -1) console.log(sink);
}
