// Benchmark of a live thread (not a test): a transcript of N finished turns is open and a reply
// streams into the last turn in batches of 25 deltas (one 24 ms flush each). For each batch it
// times the work from the events' arrival to React's commit (fold, store update, grouping, render)
// and prints the median against the 24 ms batch and the 16 ms frame, and the ratio of the
// 2,000-turn thread to the 100-turn one (1 means flat in the transcript's length). Both threads
// are open at once and take their batches in turns, so the ratio compares like with like.
// Run with `npm run bench` from web/.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { JSDOM } from "jsdom";
import { build } from "vite";

const root = new URL("..", import.meta.url).pathname;
const out = mkdtempSync(join(tmpdir(), "thread-bench-"));
try {
  const dom = new JSDOM("<!doctype html><div id=root></div>", { pretendToBeVisual: true });
  for (const key of ["window", "document", "navigator", "HTMLElement", "Element", "Node", "getComputedStyle", "requestAnimationFrame", "cancelAnimationFrame", "MutationObserver"]) {
    if (!(key in globalThis) || key === "navigator") Object.defineProperty(globalThis, key, { value: dom.window[key] ?? dom.window, configurable: true, writable: true });
  }
  globalThis.window = dom.window;
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
  dom.window.ResizeObserver = globalThis.ResizeObserver;
  dom.window.matchMedia = () => ({ matches: false, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} });
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  await build({
    root,
    configFile: false,
    logLevel: "silent",
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: { ssr: "bench/thread-entry.tsx", outDir: out, emptyOutDir: true, minify: false },
    ssr: { noExternal: true },
  });
  const bench = await import(pathToFileURL(join(out, "thread-entry.js")).href);
  run(bench, dom.window.document);
} finally {
  rmSync(out, { recursive: true, force: true });
}

/** Events of `turns` finished turns: a prompt, reasoning, a shell call with output, a reply. */
function history(turns, callsPerTurn = 1) {
  const events = [];
  let at = 1_700_000_000_000;
  const push = (method, params) => events.push({ method, params, at: (at += 7) });
  for (let t = 0; t < turns; t++) {
    const turnId = `turn-${t}`;
    push("turn/started", { turnId });
    push("item/completed", { item: { itemId: `u-${t}`, kind: "userMessage", turnId, text: `Please change file ${t}` } });
    push("item/completed", { item: { itemId: `r-${t}`, kind: "reasoning", turnId, summary: ["Looking at the file"] } });
    push("item/completed", { item: { itemId: `c-${t}`, kind: "toolCall", turnId, tool: "shell", args: '{"command":"ls"}', visibleOutput: "a\nb\n" } });
    push("item/completed", { item: { itemId: `a-${t}`, kind: "agentMessage", turnId, text: `Changed file ${t}.`, phase: "final_answer" } });
    for (let c = 0; c < callsPerTurn; c++) push("session/tokenUsage", { turnId, usage: { inputTokens: 1200, outputTokens: 300 }, durationMs: 2000 });
    push("turn/completed", { turnId, durationMs: 4000 });
  }
  push("turn/started", { turnId: "live" });
  push("item/completed", { item: { itemId: "u-live", kind: "userMessage", turnId: "live", text: "One more change" } });
  push("item/started", { item: { itemId: "a-live", kind: "agentMessage", turnId: "live", status: "inProgress" } });
  return { events, at };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/**
 * Median milliseconds of `step` over batches of 25 deltas streamed into the last turn of a thread,
 * one thread for each of `sizes` (turns), sampled in turns (one batch of each per round, in
 * alternating order) so that a change of load on the machine falls on all of them alike; this is
 * done `rounds` times with fresh threads, and the samples of all rounds make the median. `setup`
 * gets a thread's store and returns its step and a clean-up. Returns the medians in `sizes` order.
 */
function timeBatches(bench, sizes, batches, skip, setup, rounds = 1) {
  const pools = sizes.map(() => []);
  for (let r = 0; r < rounds; r++) {
    const threads = sizes.map((turns) => {
      const { events, at } = history(turns);
      const store = bench.storeWith("s", events);
      return { at, samples: [], done: () => {}, ...setup(store) };
    });
    for (let b = 0; b < batches; b++) {
      for (let k = 0; k < threads.length; k++) {
        const thread = threads[b % 2 === 0 ? k : threads.length - 1 - k];
        const batch = [];
        for (let d = 0; d < 25; d++) batch.push({ method: "item/delta", params: { itemId: "a-live", turnId: "live", delta: "word " }, at: (thread.at += 1) });
        const t0 = performance.now();
        thread.step(batch);
        thread.samples.push(performance.now() - t0);
      }
    }
    threads.forEach((thread, k) => {
      thread.done();
      pools[k].push(...thread.samples.slice(skip));
    });
  }
  return pools.map(median);
}

/** Delta to commit: fold, store update, grouping and React's render of the open transcript. */
function perBatch(bench, document, sizes, batches = 60, rounds = 3) {
  return timeBatches(bench, sizes, batches, 10, (store) => {
    const element = document.createElement("div");
    document.body.appendChild(element);
    const unmount = bench.mount(store, "s", element);
    return {
      step: (batch) => bench.deliver(store, "s", batch),
      done: () => {
        unmount();
        element.remove();
      },
    };
  }, rounds);
}

/** A batch's fold and the transcript's derived lists, without React. */
function derivedOnly(bench, sizes, batches = 200) {
  return timeBatches(bench, sizes, batches, 20, (store) => {
    let grouping = bench.regroupTurnBlocks(null, store.get().threads.s.fold);
    const runs = [];
    let entries = bench.updateEntries(null, grouping, runs);
    return {
      step: (batch) => {
        bench.flushInto(store, "s", batch);
        grouping = bench.regroupTurnBlocks(grouping, store.get().threads.s.fold);
        entries = bench.updateEntries(entries, grouping, runs);
      },
    };
  });
}

/** The fold and store update alone. */
function foldOnly(bench, sizes, batches = 200) {
  return timeBatches(bench, sizes, batches, 20, (store) => ({ step: (batch) => bench.flushInto(store, "s", batch) }));
}

/**
 * The speed meter's store selector (the last finished turn's speed) after each streamed delta, in
 * a thread of `turns` turns of four model calls each.
 */
function speedMeter(bench, turns, deltas = 400) {
  const { events, at: start } = history(turns, 4);
  let at = start;
  const store = bench.storeWith("s", events);
  const samples = [];
  let sink = 0;
  for (let d = 0; d < deltas; d++) {
    bench.flushInto(store, "s", [{ method: "item/delta", params: { itemId: "a-live", turnId: "live", delta: "word " }, at: (at += 1) }]);
    const t0 = performance.now();
    sink += bench.lastTurnSpeed(store.get().threads.s.fold)?.outputTokens ?? 0;
    samples.push(performance.now() - t0);
  }
  if (sink === -1) console.log(sink);
  return median(samples.slice(20));
}

function run(bench, document) {
  perBatch(bench, document, [100], 20, 1); // warm-up
  const [small, large] = perBatch(bench, document, [100, 2000]);
  const [foldSmall, foldLarge] = foldOnly(bench, [100, 2000]);
  console.log(`thread, delta to commit per batch of 25: 100 turns ${small.toFixed(2)} ms; 2,000 turns ${large.toFixed(2)} ms`);
  console.log(`ratio 2,000-turn batch / 24 ms batch window: ${(large / 24).toFixed(3)}; / 16 ms frame: ${(large / 16).toFixed(3)}`);
  console.log(`ratio 2,000 turns / 100 turns (1 is flat): ${(large / small).toFixed(2)}`);
  const [derivedSmall, derivedLarge] = derivedOnly(bench, [100, 2000]);
  console.log(`fold and derived lists, without React: 100 turns ${derivedSmall.toFixed(3)} ms; 2,000 turns ${derivedLarge.toFixed(3)} ms; ratio ${(derivedLarge / derivedSmall).toFixed(2)}`);
  speedMeter(bench, 100); // warm-up
  const meterSmall = speedMeter(bench, 100);
  const meterLarge = speedMeter(bench, 2000);
  console.log(`speed meter per delta at 2,000 turns: ${meterLarge.toFixed(4)} ms; ratio / one frame: ${(meterLarge / 16).toFixed(6)}`);
  console.log(`speed meter per delta, 2,000 turns / 100 turns (1 is flat): ${(meterLarge / meterSmall).toFixed(2)}`);
  console.log(`fold and store update alone: 100 turns ${foldSmall.toFixed(3)} ms; 2,000 turns ${foldLarge.toFixed(3)} ms; ratio ${(foldLarge / foldSmall).toFixed(2)}`);
}
