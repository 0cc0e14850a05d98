// Benchmark of the client script (not a test): builds the client and prints
//   - the bytes of its one script (and Brotli's size of it) as a ratio to the reference build's,
//   - the time from navigation to the first painted workspace (the sidebar and the home screen) in
//     headless chromium, against the build of a base revision made in the same run.
// The base revision is BENCH_BASE (default 7f9b24a, the last build before the toasts, thread and
// fold changes; an older base such as 8d008ec opens a fresh data folder on another first screen, so
// its paint times a different page), taken from git into a temporary folder and
// built with this folder's node_modules (or, when it needs other packages, with its own lockfile's
// from npm's cache, offline); without git history, or without the server bundle or chromium, the
// comparison is left out with a message. Run with `npm run bench` from web/.

import { execFileSync, spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { brotliCompressSync } from "node:zlib";
import { build } from "vite";

const REFERENCE_BYTES = 1_075_293;
const web = new URL("..", import.meta.url).pathname;
const repo = join(web, "..");
const base = process.env.BENCH_BASE ?? "7f9b24a";
const serverBundle = process.env.OSTRAVINE_SERVER_CJS ?? join(repo, "server", "dist", "server.cjs");
const chromiumPath = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";
const temp = [];
const tempDir = (prefix) => {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  temp.push(dir);
  return dir;
};

// Resolves with the time (since navigation began) of the first frame painted after both the
// sidebar and the home screen's heading are in the page.
const paintProbe = `
window.__workspacePainted = new Promise((resolve) => {
  const ready = () => document.querySelector('[aria-label="Sidebar"]') && document.querySelector("h1");
  const observer = new MutationObserver(() => {
    if (!ready()) return;
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
  });
  observer.observe(document, { childList: true, subtree: true });
});`;

try {
  const dist = tempDir("bundle-bench-");
  await buildClient(web, dist);
  const script = scriptOf(dist);
  const bytes = readFileSync(script);
  const brotli = brotliCompressSync(bytes).length;
  console.log(`client script: ${bytes.length.toLocaleString("en")} B (Brotli ${brotli.toLocaleString("en")} B), one script file`);
  console.log(`ratio client script / reference build (${REFERENCE_BYTES.toLocaleString("en")} B): ${(bytes.length / REFERENCE_BYTES).toFixed(3)}`);

  const baseDist = await buildBase();
  if (baseDist !== null) {
    const baseBytes = readFileSync(scriptOf(baseDist)).length;
    console.log(`base ${base} client script: ${baseBytes.toLocaleString("en")} B; ratio this / base: ${(bytes.length / baseBytes).toFixed(3)}`);
    await comparePaint(dist, baseDist);
  }
} finally {
  for (const dir of temp) rmSync(dir, { recursive: true, force: true });
}

async function buildClient(root, outDir) {
  await build({ root, configFile: join(root, "vite.config.ts"), logLevel: "silent", build: { outDir, emptyOutDir: true } });
}

/** The build's one script file; anything else is a failure of the one-script rule. */
function scriptOf(dist) {
  const scripts = readdirSync(join(dist, "assets")).filter((name) => name.endsWith(".js"));
  if (scripts.length !== 1) throw new Error(`the build has ${scripts.length} script files, not one: ${scripts.join(", ")}`);
  return join(dist, "assets", scripts[0]);
}

/** The client of the base revision, built; null (with the reason printed) when it cannot be. */
async function buildBase() {
  let tar;
  try {
    execFileSync("git", ["-C", repo, "rev-parse", "--verify", "--quiet", `${base}^{commit}`], { stdio: "ignore" });
    tar = execFileSync("git", ["-C", repo, "archive", "--format=tar", base, "web"], { maxBuffer: 1 << 30 });
  } catch {
    console.log(`first paint against the base: left out (no git history with revision ${base}; set BENCH_BASE)`);
    return null;
  }
  const tree = tempDir("bundle-bench-base-");
  execFileSync("tar", ["-x", "-C", tree], { input: tar });
  const baseWeb = join(tree, "web");
  const modules = join(baseWeb, "node_modules");
  const dist = tempDir("bundle-bench-base-dist-");
  // This folder's packages when the base locks the same ones; else its own, from npm's cache.
  try {
    if (readFileSync(join(baseWeb, "package-lock.json"), "utf8") === readFileSync(join(web, "package-lock.json"), "utf8")) {
      symlinkSync(join(web, "node_modules"), modules, "dir");
    } else {
      // Without the NODE_ENV the build above set, npm would leave out the build's own tools.
      const { NODE_ENV: _, ...env } = process.env;
      execFileSync("npm", ["ci", "--offline", "--ignore-scripts", "--no-audit", "--no-fund"], { cwd: baseWeb, stdio: "ignore", env });
    }
    await buildClient(baseWeb, dist);
    return dist;
  } catch (error) {
    console.log(`first paint against the base: left out (the base ${base} does not build here: ${String(error).split("\n")[0]})`);
    return null;
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function startServer(token, staticDir) {
  const child = spawn(process.execPath, [serverBundle, "--port", "0", "--static", staticDir, "--data-dir", tempDir("bundle-bench-data-")], {
    env: { ...process.env, OSTRAVINE_SERVER_TOKEN: token },
    stdio: ["ignore", "pipe", "ignore"],
  });
  const line = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.slice(0, text.indexOf("\n")));
    });
    child.on("exit", (code) => reject(new Error(`the server ended with ${code} before its readiness line`)));
  });
  child.stdout.destroy();
  return { url: "http://" + line.split("http://")[1].trim(), stop: () => child.kill("SIGKILL") };
}

/** Median milliseconds to the first painted workspace of each build, loads taken in turns. */
async function comparePaint(dist, baseDist) {
  if (!existsSync(serverBundle) || !existsSync(chromiumPath)) {
    console.log(`first paint against the base: left out (needs the server bundle ${serverBundle} and chromium ${chromiumPath})`);
    return;
  }
  const { chromium } = await import("playwright-core");
  const token = randomUUID();
  const servers = [await startServer(token, dist), await startServer(token, baseDist)];
  const profile = tempDir("bundle-bench-profile-");
  mkdirSync(profile, { recursive: true });
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: ["--no-sandbox", "--disable-gpu", "--no-first-run"] });
  try {
    const samples = [[], []];
    const runs = 20;
    for (let r = 0; r < runs + 2; r++) {
      // Loads in turns, and each build first in every other round.
      for (const i of r % 2 === 0 ? [0, 1] : [1, 0]) {
        // A fresh context each load: nothing cached, as at the window's first start.
        const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
        await context.addInitScript({ content: paintProbe });
        const page = await context.newPage();
        await page.goto(`${servers[i].url}/?token=${token}`);
        const ms = await page.evaluate(() => window.__workspacePainted);
        if (r >= 2) samples[i].push(ms);
        await context.close();
      }
    }
    const [now, before] = samples.map(median);
    console.log(`first painted workspace: this build ${now.toFixed(1)} ms; base ${base} ${before.toFixed(1)} ms`);
    const change = (1 - now / before) * 100;
    console.log(`ratio first paint this / base: ${(now / before).toFixed(3)} (${Math.abs(change).toFixed(1)} % ${change >= 0 ? "faster" : "slower"})`);
  } finally {
    await browser.close();
    for (const s of servers) s.stop();
  }
}
