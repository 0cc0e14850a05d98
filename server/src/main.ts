import { createAdaptorServer } from "@hono/node-server";
import type { AddressInfo } from "node:net";
import { ArgError, parseArgs } from "./config.ts";
import { startServer } from "./server.ts";
import { log } from "./log.ts";

declare const __SERVER_VERSION__: string;

// The shell reads our first line of standard output and then closes the pipe: later writes must
// never stop the server, so write errors on stdout are swallowed.
process.stdout.on("error", () => {});
process.stderr.on("error", () => {});
process.on("uncaughtException", (err) => log.error("uncaught exception", { error: err.stack ?? String(err) }));
process.on("unhandledRejection", (err) => log.error("unhandled rejection", { error: String(err) }));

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
  let running;
  try {
    running = startServer(config);
  } catch (e) {
    log.error("could not start", { error: (e as Error).message });
    process.exit(1);
  }
  const server = createAdaptorServer({ fetch: running.app.fetch });
  server.on("error", (err: NodeJS.ErrnoException) => {
    // Cannot listen (port taken, no permission): end promptly, with no address line.
    log.error("could not listen", { port: config.port, code: err.code ?? "", error: err.message });
    process.exit(1);
  });
  server.listen(config.port, "127.0.0.1", () => {
    const { port } = server.address() as AddressInfo;
    running.listening(port);
    log.info("listening", { port });
    process.stdout.write(`Local server listening on http://127.0.0.1:${port}\n`);
  });
}

main();
