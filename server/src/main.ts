import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { flushCompileCache } from "node:module";
import { ArgError, parseArgs } from "./config.ts";
import { Db } from "./db.ts";
import { log } from "./log.ts";

declare const __SERVER_VERSION__: string;

// The shell reads our first line of standard output and then closes the pipe: later writes must
// never stop the server, so write errors on stdout are swallowed.
process.stdout.on("error", () => {});
process.stderr.on("error", () => {});
process.on("uncaughtException", (err) => log.error("uncaught exception", { error: err.stack ?? String(err) }));
process.on("unhandledRejection", (err) => log.error("unhandled rejection", { error: String(err) }));

type Listener = (req: IncomingMessage, res: ServerResponse) => void;

const KEEP_ALIVE_MS = 65_000;

// Start-up does only what must come before the readiness line: the arguments, the database (a
// store we cannot open ends the process before it announces itself) and the listening socket.
// The app (routes, agents, the HTTP adaptor) is loaded right after; requests that arrive first
// wait for it.
function main(): void {
  let config;
  try {
    config = parseArgs(process.argv.slice(2), process.env, __SERVER_VERSION__);
  } catch (e) {
    if (e instanceof ArgError) {
      log.error(e.message);
      process.exit(2);
    }
    throw e;
  }
  let db: Db;
  try {
    db = new Db(config.dataDir);
  } catch (e) {
    log.error("could not start", { error: (e as Error).message });
    process.exit(1);
  }
  let listener: Listener | null = null;
  const waiting: [IncomingMessage, ServerResponse][] = [];
  const server = createServer((req, res) => {
    if (listener) listener(req, res);
    else waiting.push([req, res]);
  });
  // Idle keep-alive connections stay open longer than clients keep them (browsers a minute or
  // more): with Node's 5 s a request sent on a connection just as we close it is reset. The time
  // for a request's headers must be longer still.
  server.keepAliveTimeout = KEEP_ALIVE_MS;
  server.headersTimeout = KEEP_ALIVE_MS + 1000;
  server.on("error", (err: NodeJS.ErrnoException) => {
    // Cannot listen (port taken, no permission): end promptly, with no address line.
    log.error("could not listen", { port: config.port, code: err.code ?? "", error: err.message });
    process.exit(1);
  });
  server.listen(config.port, "127.0.0.1", async () => {
    const { port } = server.address() as AddressInfo;
    process.stdout.write(`Local server listening on http://127.0.0.1:${port}\n`);
    log.info("listening", { port });
    try {
      const [{ startServer }, { getRequestListener }] = await Promise.all([import("./server.ts"), import("@hono/node-server")]);
      const running = startServer(config, db);
      running.listening(port);
      listener = getRequestListener(running.app.fetch);
    } catch (e) {
      log.error("could not start", { error: (e as Error).stack ?? String(e) });
      process.exit(1);
    }
    for (const [req, res] of waiting.splice(0)) listener(req, res);
    // The shell ends us without notice, so the compiled code is written now, not at exit.
    setTimeout(() => {
      try {
        flushCompileCache?.();
      } catch {
        // a cache we cannot write only costs the next start its compile
      }
    }, 200).unref();
  });
}

main();
