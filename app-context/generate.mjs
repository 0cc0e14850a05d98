// Build-time generator of the application context.
//
//   node generate.mjs context --config app.conf.json --capability capabilities/default.json
//        --permissions permissions --icon window-icon.rgba --out context_data.cpp
//   node generate.mjs assets --dir <web build output> --symbol <name> --global-script <file>
//        [--hashes-from <dir>] --out assets_data.cpp
//   node generate.mjs text --in <file> --symbol <name> --out text_data.cpp
//
// The context mode resolves the capability against the permission manifests into one fixed table
// of granted commands. The assets mode embeds every file of a directory, Brotli-compressed, behind
// a perfect-hash index, with the SHA-256 hashes of the inline scripts of its HTML pages.
// `--hashes-from` takes the script hashes from another directory (used by the tests to build a
// table whose page no longer matches its hash). A missing directory gives an empty table.
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { dirname, join, relative, sep } from "node:path";
import { brotliCompressSync, constants as zc } from "node:zlib";

function fail(message) {
  console.error(`generate: ${message}`);
  process.exit(1);
}

function parseArgs(argv) {
  const opts = { _: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a.startsWith("--")) {
      if (i + 1 >= argv.length) fail(`${a} needs a value`);
      opts[a.slice(2)] = argv[++i];
    } else opts._.push(a);
  }
  return opts;
}

function readJson(file) {
  try {
    return JSON.parse(readFileSync(file, "utf8"));
  } catch (e) {
    fail(`cannot read ${file}: ${e.message}`);
  }
}

// ---- C++ text helpers -------------------------------------------------------------------------

function cppString(s) {
  // Plain ASCII in the configuration; anything else is escaped byte by byte.
  return bytesLiteral(Buffer.from(s, "utf8"));
}

function bytesLiteral(buf, lineWidth = 0) {
  let out = '"';
  let col = 0;
  for (const b of buf) {
    let piece;
    if (b === 0x22) piece = '\\"';
    else if (b === 0x5c) piece = "\\\\";
    else if (b === 0x3f) piece = "\\?"; // never a trigraph
    else if (b >= 0x20 && b < 0x7f) piece = String.fromCharCode(b);
    else piece = "\\" + b.toString(8).padStart(3, "0");
    out += piece;
    col += piece.length;
    if (lineWidth && col >= lineWidth) {
      out += '"\n"';
      col = 0;
    }
  }
  return out + '"';
}

function svArray(name, items) {
  const body = items.map((s) => `    std::string_view{${cppString(s)}, ${Buffer.byteLength(s)}},`).join("\n");
  return `constexpr std::array<std::string_view, ${items.length}> ${name}{{\n${body}\n}};\n`;
}

function writeOut(file, text) {
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, text);
}

// ---- capability resolution --------------------------------------------------------------------

function loadManifests(dir) {
  const manifests = new Map();
  for (const f of readdirSync(dir).filter((n) => n.endsWith(".json")).sort()) {
    const m = readJson(join(dir, f));
    if (!m.namespace) fail(`${f}: no namespace`);
    if (manifests.has(m.namespace)) fail(`${f}: namespace ${m.namespace} twice`);
    manifests.set(m.namespace, m);
  }
  return manifests;
}

// A permission reference is "<namespace>:<name>"; the namespace is everything before the last colon.
function splitRef(ref) {
  const i = ref.lastIndexOf(":");
  if (i <= 0) fail(`permission "${ref}" has no namespace`);
  return [ref.slice(0, i), ref.slice(i + 1)];
}

function resolvePermission(manifests, ref, acc, seen = new Set()) {
  if (seen.has(ref)) fail(`permission set cycle at ${ref}`);
  seen.add(ref);
  const [ns, name] = splitRef(ref);
  const m = manifests.get(ns);
  if (!m) fail(`unknown permission namespace in ${ref}`);
  const cmdOf = (p) => m.commands.find((c) => c.replace(/_/g, "-") === p);
  if (m.sets && m.sets[name]) {
    for (const inner of m.sets[name]) {
      resolvePermission(manifests, inner.includes(":") ? inner : `${ns}:${inner}`, acc, new Set(seen));
    }
    return;
  }
  if (m.scopes && m.scopes[name]) {
    const s = m.scopes[name];
    const scope = (acc.scopes[m.plugin] ??= { allow: [], deny: [] });
    for (const e of s.allow ?? []) scope.allow.push(e.url);
    for (const e of s.deny ?? []) scope.deny.push(e.url);
    return;
  }
  const kind = name.startsWith("allow-") ? "allow" : name.startsWith("deny-") ? "deny" : null;
  const command = kind && cmdOf(name.slice(kind.length + 1));
  if (!command) fail(`unknown permission ${ref}`);
  (kind === "allow" ? acc.allow : acc.deny).add(`plugin:${m.plugin}|${command}`);
}

function resolveCapability(cap, manifests) {
  const acc = { allow: new Set(), deny: new Set(), scopes: {} };
  for (const p of cap.permissions) resolvePermission(manifests, typeof p === "string" ? p : p.identifier, acc);
  const commands = [...acc.allow].filter((c) => !acc.deny.has(c)).sort();
  return {
    windows: cap.windows ?? [],
    local: cap.local !== false,
    remote: cap.remote?.urls ?? [],
    commands,
    denied: [...acc.deny].sort(),
    openerAllow: acc.scopes.opener?.allow ?? [],
    openerDeny: acc.scopes.opener?.deny ?? [],
  };
}

function parseSemver(v) {
  const m = /^(\d+)\.(\d+)\.(\d+)$/.exec(v);
  if (!m) fail(`version ${v} is not a semantic version`);
  return m.slice(1).map(Number);
}

function generateContext(opts) {
  for (const k of ["config", "capability", "permissions", "icon", "out"]) if (!opts[k]) fail(`--${k} is required`);
  const conf = readJson(opts.config);
  const cap = readJson(opts.capability);
  const resolved = resolveCapability(cap, loadManifests(opts.permissions));
  const icon = readFileSync(opts.icon);
  if (icon.length !== 16 * 16 * 4) fail(`window icon must be 16x16 RGBA (1024 bytes), got ${icon.length}`);
  const windows = conf.app?.windows ?? [];
  const csp = conf.app?.security?.csp ?? "";
  const pkg = conf.package ?? {};
  const [ma, mi, pa] = parseSemver(pkg.version ?? conf.version);

  const str = (v) => `std::string(${cppString(v ?? "")}, ${Buffer.byteLength(v ?? "")})`;
  const strList = (items) => `{${(items ?? []).map(str).join(", ")}}`;
  const winText = windows
    .map(
      (w) => `  {
    fw::WindowConfig w;
    w.label = ${str(w.label)};
    w.url = ${str(w.url)};
    w.title = ${str(w.title)};
    w.width = ${Number(w.width)};
    w.height = ${Number(w.height)};
${w.minWidth !== undefined ? `    w.min_width = ${Number(w.minWidth)};
` : ""}${w.minHeight !== undefined ? `    w.min_height = ${Number(w.minHeight)};
` : ""}    w.create = ${w.create !== false};
    w.drag_drop_enabled = ${w.dragDropEnabled !== false};
    c.windows.push_back(std::move(w));
  }`,
    )
    .join("\n");

  const text = `// Generated by app-context/generate.mjs from app-context/. Do not edit.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "app_context.hpp"

namespace ostravine::generated {
namespace {
${svArray("kWindowPatterns", resolved.windows)}${svArray("kRemotePatterns", resolved.remote)}${svArray("kCommands", resolved.commands)}${svArray("kOpenerAllow", resolved.openerAllow)}${svArray("kOpenerDeny", resolved.openerDeny)}
constexpr std::uint8_t kIcon[${icon.length}] = {${[...icon].join(",")}};
}  // namespace

fw::Config make_config() {
  fw::Config c;
  c.product_name = ${str(conf.productName)};
  c.version = ${str(conf.version)};
  c.identifier = ${str(conf.identifier)};
${winText}
  c.csp = ${str(csp)};
  c.frontend_dist = ${str(conf.build?.frontendDist)};
  c.dev_url = ${str(conf.build?.devUrl)};
  c.bundle_icons = ${strList(conf.bundle?.icon)};
  c.external_bin = ${strList(conf.bundle?.externalBin)};
  return c;
}

fw::PackageInfo make_package() {
  fw::PackageInfo p;
  p.name = ${str(pkg.name)};
  p.version = ${str(`${ma}.${mi}.${pa}`)};
  p.authors = ${str((pkg.authors ?? []).join(":"))};
  p.description = ${str(pkg.description)};
  p.package_name = ${str(pkg.packageName)};
  return p;
}

fw::Icon make_default_icon() { return fw::Icon{16, 16, std::vector<std::uint8_t>(kIcon, kIcon + sizeof kIcon)}; }

const fw::CapabilityData kCapabilities{
    kWindowPatterns, ${resolved.local}, kRemotePatterns, kCommands, kOpenerAllow, kOpenerDeny,
};
}  // namespace ostravine::generated
`;
  writeOut(opts.out, text);
}

// ---- asset table ------------------------------------------------------------------------------

function listFiles(root) {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const full = join(dir, name);
      const st = statSync(full);
      if (st.isDirectory()) walk(full);
      else if (st.isFile()) out.push(full);
    }
  };
  if (existsSync(root) && statSync(root).isDirectory()) walk(root);
  return out;
}

// The hashes of the executable inline scripts of one HTML page, over the exact bytes between the
// opening and closing tags. Scripts with a src attribute and data blocks are not inline code.
export function inlineScriptHashes(html) {
  const text = html.toString("utf8");
  const hashes = [];
  const re = /<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi;
  for (let m; (m = re.exec(text)); ) {
    const attrs = m[1];
    if (/\bsrc\s*=/i.test(attrs)) continue;
    const type = /\btype\s*=\s*["']?([^"'\s>]+)/i.exec(attrs)?.[1]?.toLowerCase();
    if (type && !["module", "text/javascript", "application/javascript"].includes(type)) continue;
    hashes.push(`'sha256-${createHash("sha256").update(Buffer.from(m[2], "utf8")).digest("base64")}'`);
  }
  return hashes;
}

function fnv(key, seed) {
  let h = (0x811c9dc5 ^ Math.imul(seed, 0x9e3779b9)) >>> 0;
  for (const b of key) {
    h ^= b;
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  h ^= h >>> 16;
  h = Math.imul(h, 0x85ebca6b) >>> 0;
  h ^= h >>> 13;
  h = Math.imul(h, 0xc2b2ae35) >>> 0;
  h ^= h >>> 16;
  return h >>> 0;
}

// Hash-and-displace: keys go to buckets by seed 0; each bucket, largest first, gets the smallest
// seed that puts all its keys into free slots. Lookup: slot = fnv(key, seeds[fnv(key, 0) % buckets]) % n.
function perfectHash(keys) {
  const n = keys.length;
  if (n === 0) return { buckets: 1, seeds: [0], slots: [] };
  const buckets = Math.max(1, Math.ceil(n / 2));
  const byBucket = Array.from({ length: buckets }, () => []);
  keys.forEach((k, i) => byBucket[fnv(k, 0) % buckets].push(i));
  const order = [...byBucket.keys()].sort((a, b) => byBucket[b].length - byBucket[a].length || a - b);
  const seeds = new Array(buckets).fill(0);
  const slots = new Array(n).fill(-1);
  for (const b of order) {
    const items = byBucket[b];
    if (items.length === 0) continue;
    for (let seed = 1; ; seed++) {
      if (seed > 10_000_000) fail("no perfect hash found");
      const taken = items.map((i) => fnv(keys[i], seed) % n);
      if (new Set(taken).size !== taken.length || taken.some((s) => slots[s] !== -1)) continue;
      taken.forEach((s, j) => (slots[s] = items[j]));
      seeds[b] = seed;
      break;
    }
  }
  return { buckets, seeds, slots };
}

function generateAssets(opts) {
  for (const k of ["dir", "symbol", "out"]) if (!opts[k]) fail(`--${k} is required`);
  if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(opts.symbol)) fail(`bad symbol ${opts.symbol}`);
  const files = listFiles(opts.dir).map((full) => ({
    key: "/" + relative(opts.dir, full).split(sep).join("/"),
    data: readFileSync(full),
  }));
  files.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));

  const globalHashes = [];
  if (opts["global-script"]) {
    const src = readFileSync(opts["global-script"]);
    globalHashes.push(`'sha256-${createHash("sha256").update(src).digest("base64")}'`);
  }
  const hashDir = opts["hashes-from"] ?? opts.dir;
  const pageHashes = [];
  for (const f of files) {
    if (!/\.html?$/i.test(f.key)) continue;
    const hashSource = join(hashDir, ...f.key.slice(1).split("/"));
    const html = existsSync(hashSource) ? readFileSync(hashSource) : f.data;
    const hs = inlineScriptHashes(html);
    if (hs.length) pageHashes.push({ key: f.key, hashes: hs });
  }

  const keysBuf = files.map((f) => Buffer.from(f.key, "utf8"));
  const { buckets, seeds, slots } = perfectHash(keysBuf);

  const blobParts = [];
  let offset = 0;
  const entries = [];
  for (const f of files) {
    const c = brotliCompressSync(f.data, {
      params: { [zc.BROTLI_PARAM_QUALITY]: 11, [zc.BROTLI_PARAM_SIZE_HINT]: f.data.length },
    });
    entries.push({ key: f.key, offset, csize: c.length, size: f.data.length });
    blobParts.push(c);
    offset += c.length;
  }
  const blob = Buffer.concat(blobParts);
  const sym = opts.symbol;
  const slotEntries = slots.map((i) => entries[i]);
  const entryText = slotEntries
    .map((e) => `    AssetEntry{${cppString(e.key)}, kBlob + ${e.offset}, ${e.csize}, ${e.size}},`)
    .join("\n");
  const sorted = entries.map((e) => slotEntries.indexOf(e));
  const pageText = pageHashes
    .map((p, i) => `constexpr std::array<std::string_view, ${p.hashes.length}> kPage${i}{{${p.hashes.map(cppString).join(", ")}}};`)
    .join("\n");
  const pageList = pageHashes.map((p, i) => `    PageHashes{${cppString(p.key)}, kPage${i}},`).join("\n");

  const text = `// Generated by app-context/generate.mjs: the asset table ${sym}. Do not edit.
#include <array>
#include <cstdint>
#include <string_view>

#include "framework/assets.hpp"

namespace ostravine::generated {
namespace {
using fw::AssetEntry;
using fw::PageHashes;

// ${files.length} files, ${blob.length} compressed bytes.
const unsigned char kBlob[${blob.length + 1}] =
${bytesLiteral(blob, 120)};

const std::array<AssetEntry, ${slotEntries.length}> kEntries{{
${entryText}
}};
constexpr std::array<std::uint32_t, ${seeds.length}> kSeeds{{${seeds.join(", ")}}};
constexpr std::array<std::uint32_t, ${sorted.length}> kSorted{{${sorted.join(", ")}}};
${svArray("kGlobalHashes", globalHashes)}${pageText}
const std::array<PageHashes, ${pageHashes.length}> kPages{{
${pageList}
}};
}  // namespace

extern const fw::AssetTableData ${sym};
const fw::AssetTableData ${sym}{kEntries, kSeeds, kSorted, kGlobalHashes, kPages};
}  // namespace ostravine::generated
`;
  writeOut(opts.out, text);
}

// A text file as a C++ string constant (the framework's page script).
function generateText(opts) {
  for (const k of ["in", "symbol", "out"]) if (!opts[k]) fail(`--${k} is required`);
  if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(opts.symbol)) fail(`bad symbol ${opts.symbol}`);
  const data = readFileSync(opts.in);
  writeOut(
    opts.out,
    `// Generated by app-context/generate.mjs. Do not edit.
#include <string_view>

namespace ostravine::generated {
extern const std::string_view ${opts.symbol};
const std::string_view ${opts.symbol}{
${bytesLiteral(data, 120)},
    ${data.length}};
}  // namespace ostravine::generated
`,
  );
}

const opts = parseArgs(process.argv.slice(2));
const mode = opts._[0];
if (mode === "context") generateContext(opts);
else if (mode === "assets") generateAssets(opts);
else if (mode === "text") generateText(opts);
else fail("usage: generate.mjs context|assets|text ...");
