// Benchmark of the transcript fold (not a test): folds synthetic transcripts and prints
//   - the time to fold 50,000 events as a ratio to JSON.parse of the same events,
//   - the time to fold the same events live, in flushes of 25, as a ratio to folding them at once,
//   - the time ratio of folding 100,000 events to folding 10,000 (10 means linear).
// Each sample starts after a full garbage collection when node runs with --expose-gc, so no
// sample pays for the garbage of the one before.
// Run with `npm run bench` from web/.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { build } from "vite";

const root = new URL("..", import.meta.url).pathname;
const out = mkdtempSync(join(tmpdir(), "fold-bench-"));
try {
  await build({
    root,
    configFile: false,
    logLevel: "silent",
    build: { ssr: "src/fold/fold.ts", outDir: out, emptyOutDir: true, minify: false },
  });
  const fold = await import(pathToFileURL(join(out, "fold.js")).href);
  run(fold);
} finally {
  rmSync(out, { recursive: true, force: true });
}

/** A transcript of about `count` events shaped like real agent turns. */
function synthetic(count) {
  const events = [];
  let at = 1_700_000_000_000;
  let seq = 0;
  const push = (method, params) => events.push({ method, params, at: (at += 7), seq: ++seq });
  for (let t = 0; events.length < count; t++) {
    const turnId = `turn-${t}`;
    push("turn/started", { turnId });
    push("item/started", { item: { itemId: `u-${t}`, kind: "userMessage", turnId, text: `Please change file ${t}`, revision: 1 } });
    push("item/started", { item: { itemId: `r-${t}`, kind: "reasoning", turnId, status: "inProgress", revision: 1 } });
    for (let d = 0; d < 8; d++) push("item/delta", { itemId: `r-${t}`, turnId, field: "summary.0", delta: "thinking " });
    push("item/completed", { item: { itemId: `r-${t}`, kind: "reasoning", turnId, status: "completed", revision: 2 } });
    push("item/started", { item: { itemId: `c-${t}`, kind: "toolCall", turnId, tool: "shell", status: "inProgress", revision: 1, arguments: { command: "ls -la" } } });
    for (let d = 0; d < 10; d++) push("item/delta", { itemId: `c-${t}`, field: "output", delta: `line ${d} of output\n` });
    push("item/completed", { item: { itemId: `c-${t}`, kind: "toolCall", turnId, tool: "shell", status: "completed", revision: 2 } });
    push("item/started", { item: { itemId: `a-${t}`, kind: "agentMessage", turnId, status: "inProgress", revision: 1 } });
    for (let d = 0; d < 30; d++) push("item/delta", { itemId: `a-${t}`, turnId, delta: "word " });
    push("item/completed", { item: { itemId: `a-${t}`, kind: "agentMessage", turnId, status: "completed", revision: 2, phase: "final_answer" } });
    push("session/tokenUsage", { turnId, usage: { inputTokens: 1200, outputTokens: 300, cachedTokens: 800 }, cumulative: { promptTokens: t * 1200, outputTokens: t * 300, totalTokens: t * 1500 } });
    push("session/contextUsage", { usedTokens: 1000 + t, windowTokens: 200_000 });
    if (t % 5 === 0) {
      push("approval/requested", { approvalId: `ap-${t}`, itemId: `c-${t}`, availableChoices: [{ id: "allow" }] });
      push("approval/resolved", { approvalId: `ap-${t}`, decision: "allow" });
    }
    push("turn/completed", { turnId, durationMs: 4000, timeToFirstTokenMs: 300 });
  }
  events.length = count;
  return events;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/**
 * Median milliseconds of each function, sampled in turns (one sample of each per round), so that
 * the figures compared in a ratio see the same load of a shared machine; enough rounds that a few
 * samples slowed by other work on the machine do not move the median.
 */
function timeTogether(fns, runs = 15, warm = 3) {
  const samples = fns.map(() => []);
  for (let r = 0; r < warm + runs; r++) {
    fns.forEach((fn, i) => {
      globalThis.gc?.();
      const start = performance.now();
      fn();
      if (r >= warm) samples[i].push(performance.now() - start);
    });
  }
  return samples.map(median);
}

function run({ foldTranscript, groupTurnBlocks, foldEvents, emptyFold }) {
  const events50k = synthetic(50_000);
  const text = JSON.stringify(events50k);
  let sink = 0;
  // The whole transcript at load, and the same events arriving live in flushes of 25, each
  // folded onto the thread so far.
  const [parseMs, foldMs, blocksMs, liveMs] = timeTogether([
    () => (sink += JSON.parse(text).length),
    () => (sink += foldTranscript({ events: events50k }).order.length),
    () => (sink += groupTurnBlocks(foldTranscript({ events: events50k })).length),
    () => {
      let f = emptyFold();
      for (let i = 0; i < events50k.length; i += 25) f = foldEvents(f, events50k.slice(i, i + 25));
      sink += f.order.length;
    },
  ]);
  console.log(`fold 50,000 events: ${foldMs.toFixed(2)} ms; JSON.parse of the same events: ${parseMs.toFixed(2)} ms`);
  console.log(`ratio fold / JSON.parse: ${(foldMs / parseMs).toFixed(2)}`);
  console.log(`ratio (fold + turn blocks) / JSON.parse: ${(blocksMs / parseMs).toFixed(2)}`);
  console.log(`live, 50,000 events in flushes of 25: ${liveMs.toFixed(2)} ms; ratio to one batch: ${(liveMs / foldMs).toFixed(2)}`);

  const small = synthetic(10_000);
  const large = synthetic(100_000);
  const [smallMs, largeMs] = timeTogether([
    () => (sink += foldTranscript({ events: small }).order.length),
    () => (sink += foldTranscript({ events: large }).order.length),
  ]);
  console.log(`fold 10,000 events: ${smallMs.toFixed(2)} ms; 100,000 events: ${largeMs.toFixed(2)} ms`);
  console.log(`ratio 100,000 / 10,000: ${(largeMs / smallMs).toFixed(2)} (linear is 10)`);
  if (sink === -1) console.log(sink);
}
