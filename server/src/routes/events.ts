import type { RouteModule } from "../context.ts";
import type { StreamMessage } from "../bus.ts";

// At most 30 s between events, well inside the client's 70 s watchdog.
const envPing = Number(process.env.OSTRAVINE_PING_MS);
export const PING_INTERVAL_MS = envPing > 0 && envPing <= 30_000 ? envPing : 25_000;
// A client this far behind is cut off; its EventSource reconnects and the client reloads.
const MAX_BACKLOG = 20_000;

export const eventRoutes: RouteModule = {
  name: "events",
  register(app, ctx) {
    app.get("/api/events", () => {
      const enc = new TextEncoder();
      let cleanup = () => {};
      const stream = new ReadableStream<Uint8Array>(
        {
          start(controller) {
            let closed = false;
            const send = (event: string, data: string): void => {
              if (closed) return;
              if ((controller.desiredSize ?? 1) <= 0) {
                cleanup();
                try {
                  controller.close();
                } catch {
                  // already closed
                }
                return;
              }
              controller.enqueue(enc.encode(`event: ${event}\ndata: ${data}\n\n`));
            };
            const sendMsg = (m: StreamMessage) => send("varquel", JSON.stringify(m));
            sendMsg({ type: "hello" });
            const unsubscribe = ctx.bus.subscribe(sendMsg);
            const timer = setInterval(() => send("ping", String(Date.now())), PING_INTERVAL_MS);
            cleanup = () => {
              closed = true;
              unsubscribe();
              clearInterval(timer);
            };
          },
          cancel() {
            cleanup();
          },
        },
        new CountQueuingStrategy({ highWaterMark: MAX_BACKLOG }),
      );
      return new Response(stream, {
        headers: {
          "content-type": "text/event-stream; charset=utf-8",
          "cache-control": "no-cache, no-transform",
          "x-accel-buffering": "no",
          connection: "keep-alive",
        },
      });
    });
  },
};
