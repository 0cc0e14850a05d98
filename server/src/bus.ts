// The in-process event bus shared by the event stream and the routes. Every message published
// here goes, as one `varquel` event, to every open /api/events stream.

export type StreamMessage =
  | { type: "hello" }
  | { type: "connection"; state: string }
  | { type: "msp"; sessionId: string; method: string; params: unknown; at: number; seq: number }
  | { type: "plan-usage"; usage: unknown }
  | { type: "session-status"; sessionId: string; live: unknown }
  | { type: "shell-run"; sessionId: string; run: unknown }
  | { type: "sessions-changed" }
  | { type: "host"; state: string; message: string };

export type Listener = (msg: StreamMessage) => void;

export class EventBus {
  private listeners = new Set<Listener>();

  subscribe(fn: Listener): () => void {
    this.listeners.add(fn);
    return () => {
      this.listeners.delete(fn);
    };
  }

  publish(msg: StreamMessage): void {
    for (const fn of [...this.listeners]) {
      try {
        fn(msg);
      } catch {
        // one broken listener never stops the others
      }
    }
  }

  get size(): number {
    return this.listeners.size;
  }
}
