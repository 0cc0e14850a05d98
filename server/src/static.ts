import { createReadStream, statSync } from "node:fs";
import { extname, join, resolve, sep } from "node:path";
import { Readable } from "node:stream";

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".map": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".jpeg": "image/jpeg",
  ".webp": "image/webp",
  ".gif": "image/gif",
  ".ico": "image/x-icon",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".ttf": "font/ttf",
  ".txt": "text/plain; charset=utf-8",
  ".wasm": "application/wasm",
};

function fileResponse(path: string, size: number, method: string): Response {
  const type = TYPES[extname(path).toLowerCase()] ?? "application/octet-stream";
  const headers = {
    "content-type": type,
    "content-length": String(size),
    "x-content-type-options": "nosniff",
    "cache-control": path.endsWith("index.html") ? "no-cache" : "public, max-age=3600",
  };
  if (method === "HEAD") return new Response(null, { headers });
  const body = Readable.toWeb(createReadStream(path)) as ReadableStream;
  return new Response(body, { headers });
}

// Serves the client's directory: a file that exists under the root, else index.html.
export function serveStatic(root: string | null, urlPath: string, method: string): Response {
  if (root === null) {
    return new Response("Ostravine local server: no client directory was given (--static).\n", {
      status: 404,
      headers: { "content-type": "text/plain; charset=utf-8" },
    });
  }
  const base = resolve(root);
  let rel: string;
  try {
    rel = decodeURIComponent(urlPath);
  } catch {
    rel = "/";
  }
  if (!rel.includes("\0")) {
    const target = resolve(join(base, rel));
    if (target === base || target.startsWith(base + sep)) {
      try {
        const st = statSync(target);
        if (st.isFile()) return fileResponse(target, st.size, method);
      } catch {
        // fall through to the index
      }
    }
  }
  const index = join(base, "index.html");
  try {
    const st = statSync(index);
    return fileResponse(index, st.size, method);
  } catch {
    return new Response("Not found\n", { status: 404, headers: { "content-type": "text/plain" } });
  }
}
