import type { ProviderId } from "../sessions.ts";
import type { KeyRing } from "../credentials.ts";
import { contextPressure } from "../usage/pressure.ts";
import { inertTurn } from "./cli.ts";
import type {
  AgentDriver,
  AgentSessionInfo,
  AgentSink,
  AgentTurn,
  ModelEntryOut,
  ProviderStatus,
  TurnInput,
  TurnOutcome,
} from "./types.ts";

export interface HostedInfo {
  id: ProviderId;
  name: string;
  detail: string;
  kind: string;
  baseUrl: string; // an OpenAI-compatible API root, e.g. https://openrouter.ai/api/v1
  missingKeyMessage: string;
}

type Json = Record<string, unknown>;
const MAX_RETRIES = 2;
const RETRY_DELAY_MS = Number(process.env.OSTRAVINE_RETRY_DELAY_MS) >= 0 && process.env.OSTRAVINE_RETRY_DELAY_MS ? Number(process.env.OSTRAVINE_RETRY_DELAY_MS) : 1000;
const sleep = (ms: number, signal: AbortSignal) =>
  new Promise<void>((resolve, reject) => {
    const t = setTimeout(resolve, ms);
    signal.addEventListener("abort", () => {
      clearTimeout(t);
      reject(new Error("aborted"));
    }, { once: true });
  });
const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const perMillion = (v: unknown): number | undefined => {
  const n = typeof v === "string" ? Number(v) : num(v);
  return n !== undefined && Number.isFinite(n) ? Math.round(n * 1e6 * 1e6) / 1e6 : undefined;
};

// A hosted model service with an OpenAI-compatible chat API, called with the user's key. The
// request body (prompts, files) is never logged.
export class HostedDriver implements AgentDriver {
  readonly canSteer = false;
  readonly id: ProviderId;
  verifiedAtMs: number | undefined;
  private cache = new Map<string, { at: number; models: ModelEntryOut[] }>();

  constructor(
    private info: HostedInfo,
    readonly keys: KeyRing,
  ) {
    this.id = info.id;
  }

  get baseUrl(): string {
    return this.info.baseUrl.replace(/\/+$/, "");
  }

  async status(refresh = false): Promise<ProviderStatus> {
    const credentials = await this.keys.describe(refresh);
    const s: ProviderStatus = {
      id: this.id,
      kind: this.info.kind,
      name: this.info.name,
      detail: this.info.detail,
      configured: credentials.source !== "none",
      credentials,
    };
    if (this.verifiedAtMs !== undefined) s.verifiedAtMs = this.verifiedAtMs;
    return s;
  }

  async models(opts: { mode?: "image"; refresh?: boolean }): Promise<ModelEntryOut[]> {
    const mode = opts.mode ?? "chat";
    const hit = this.cache.get(mode);
    if (!opts.refresh && hit && Date.now() - hit.at < 600_000) return hit.models;
    const active = await this.keys.active();
    let list: Json[] = [];
    try {
      const res = await fetch(`${this.baseUrl}/models`, {
        headers: active ? { authorization: `Bearer ${active.key}` } : {},
        signal: AbortSignal.timeout(10_000),
      });
      if (!res.ok) return hit?.models ?? [];
      const body = (await res.json()) as { data?: unknown };
      list = Array.isArray(body.data) ? (body.data as Json[]) : [];
    } catch {
      return hit?.models ?? [];
    }
    const models: ModelEntryOut[] = [];
    for (const m of list) {
      if (!m || typeof m.id !== "string" || m.id === "") continue;
      const arch = (m.architecture ?? {}) as Json;
      const inMods = Array.isArray(arch.input_modalities) ? (arch.input_modalities as unknown[]).filter((x): x is string => typeof x === "string") : undefined;
      const outMods = Array.isArray(arch.output_modalities) ? (arch.output_modalities as unknown[]).filter((x): x is string => typeof x === "string") : undefined;
      const makesImages = outMods?.includes("image") ?? false;
      if ((mode === "image") !== makesImages) continue;
      const pricing = (m.pricing ?? {}) as Json;
      const entry: ModelEntryOut = {
        modelId: m.id,
        displayLabel: typeof m.name === "string" && m.name ? m.name : m.id,
        description: typeof m.description === "string" ? m.description : null,
      };
      const ctxLen = num(m.context_length);
      if (ctxLen !== undefined) entry.contextLimit = ctxLen;
      const top = (m.top_provider ?? {}) as Json;
      const outLen = num(top.max_completion_tokens);
      if (outLen !== undefined) entry.outputLimit = outLen;
      const input = perMillion(pricing.prompt);
      const output = perMillion(pricing.completion);
      if (input !== undefined && output !== undefined) {
        entry.cost = { input, output, currency: typeof m.currency === "string" ? m.currency : "USD" };
        const cached = perMillion(pricing.input_cache_read);
        if (cached !== undefined) entry.cost.cached = cached;
        const image = perMillion(pricing.image);
        if (image !== undefined && image > 0) {
          entry.cost.image = image / 1e6;
          entry.cost.imageUnit = "image";
        }
      }
      if (inMods) entry.inputModalities = inMods;
      if (outMods) entry.outputModalities = outMods;
      models.push(entry);
    }
    this.cache.set(mode, { at: Date.now(), models });
    return models;
  }

  startTurn(session: AgentSessionInfo, input: TurnInput, sink: AgentSink): AgentTurn {
    if (!session.modelId) {
      return inertTurn({ terminal: "failed", error: { kind: "noModel", message: `Choose a ${this.info.name} model for this thread first.`, retryable: false } });
    }
    const ctrl = new AbortController();
    let interrupted = false;
    const done = this.run(session, input, sink, ctrl.signal).catch((e: unknown): TurnOutcome => {
      if (interrupted) return { terminal: "cancelled" };
      return { terminal: "failed", error: { kind: "network", message: `${this.info.name} could not be reached: ${(e as Error).message}`, retryable: true } };
    });
    return {
      done: done.then((o) => (interrupted && o.terminal !== "completed" ? { terminal: "cancelled" } : o)),
      steer: () => false,
      interrupt: () => {
        interrupted = true;
        ctrl.abort();
      },
      decideApproval: () => {},
      answerUserInput: () => {},
    };
  }

  private async run(session: AgentSessionInfo, input: TurnInput, sink: AgentSink, signal: AbortSignal): Promise<TurnOutcome> {
    if (!session.modelId) return { terminal: "failed" };
    const active = await this.keys.active();
    if (!active) return { terminal: "failed", error: { kind: "notConfigured", message: this.info.missingKeyMessage, retryable: false } };
    const image = session.mode === "image";
    const content: Json[] = [{ type: "text", text: input.text }];
    for (const a of input.attachments) {
      if (a.mediaType.startsWith("image/")) content.push({ type: "image_url", image_url: { url: `data:${a.mediaType};base64,${a.base64}` } });
      else if (a.mediaType.startsWith("text/") || a.mediaType === "application/json") {
        content.push({ type: "text", text: `Attached file ${a.name}:\n${Buffer.from(a.base64, "base64").toString("utf8")}` });
      }
    }
    const messages = [
      ...session.history.map((h) => ({ role: h.role, content: h.text })),
      { role: "user", content: content.length === 1 ? input.text : content },
    ];
    const req: Json = { model: session.modelId, messages, stream: !image };
    if (image) req.modalities = ["image", "text"];
    else req.stream_options = { include_usage: true };
    const effort = input.reasoningEffort ?? session.effort;
    if (effort && effort !== "none" && !image) req.reasoning = { effort: effort === "max" || effort === "xhigh" ? "high" : effort === "minimal" ? "low" : effort };
    const started = Date.now();
    // Busy or failing services (429, 5xx) are retried twice, announced as a scheduled retry.
    let res: Response;
    for (let attempt = 1; ; attempt++) {
      res = await fetch(`${this.baseUrl}/chat/completions`, {
        method: "POST",
        headers: { authorization: `Bearer ${active.key}`, "content-type": "application/json", accept: image ? "application/json" : "text/event-stream" },
        body: JSON.stringify(req),
        signal,
      });
      if (res.ok) break;
      const retryable = res.status === 429 || res.status >= 500;
      if (!retryable || attempt > MAX_RETRIES) return { terminal: "failed", error: await httpError(this.info.name, res) };
      await res.body?.cancel();
      const retryDelayMs = RETRY_DELAY_MS * attempt;
      sink.emit("turn/retryScheduled", {
        turnId: input.turnId,
        attempt,
        maxAttempts: MAX_RETRIES + 1,
        nextAttempt: attempt + 1,
        reason: res.status === 429 ? "rate_limited" : `http_${res.status}`,
        retryDelayMs,
      });
      await sleep(retryDelayMs, signal);
    }
    const itemId = `${input.turnId}:reply`;
    if (image) {
      const body = (await res.json()) as Json;
      const choice = ((body.choices as Json[] | undefined) ?? [])[0] ?? {};
      const msg = (choice.message ?? {}) as Json;
      const images = Array.isArray(msg.images) ? (msg.images as Json[]) : [];
      const url = ((images[0]?.image_url ?? {}) as Json).url;
      const usage = (body.usage ?? {}) as Json;
      const item: Json = {
        itemId,
        kind: "generatedImage",
        turnId: input.turnId,
        revision: 1,
        status: typeof url === "string" ? "completed" : "failed",
        imageUrl: typeof url === "string" ? url : undefined,
        text: typeof msg.content === "string" && msg.content ? msg.content : typeof url === "string" ? input.text : "The model returned no image.",
      };
      const cost = num(usage.cost);
      if (cost !== undefined) item.usage = { cost };
      sink.emit("item/completed", { item });
      this.emitUsage(sink, input.turnId, session.modelId, usage, Date.now() - started);
      this.verifiedAtMs = Date.now();
      return typeof url === "string" ? { terminal: "completed" } : { terminal: "failed", error: { kind: "noImage", message: "The model returned no image.", retryable: true } };
    }
    let text = "";
    let reasoning = "";
    let startedItem = false;
    let startedReasoning = false;
    let usage: Json | null = null;
    const reasoningId = `${input.turnId}:reasoning`;
    const dec = new TextDecoder();
    let buf = "";
    let streamError: Json | null = null;
    for await (const chunk of res.body as AsyncIterable<Uint8Array>) {
      buf += dec.decode(chunk, { stream: true });
      let nl: number;
      while ((nl = buf.indexOf("\n")) >= 0) {
        const line = buf.slice(0, nl).trim();
        buf = buf.slice(nl + 1);
        if (!line.startsWith("data:")) continue;
        const data = line.slice(5).trim();
        if (data === "[DONE]") continue;
        let ev: Json;
        try {
          ev = JSON.parse(data) as Json;
        } catch {
          continue;
        }
        if (ev.error && typeof ev.error === "object") streamError = ev.error as Json;
        if (ev.usage && typeof ev.usage === "object") usage = ev.usage as Json;
        const delta = ((((ev.choices as Json[] | undefined) ?? [])[0] ?? {}).delta ?? {}) as Json;
        if (typeof delta.reasoning === "string" && delta.reasoning) {
          if (!startedReasoning) {
            startedReasoning = true;
            sink.emit("item/started", { item: { itemId: reasoningId, kind: "reasoning", turnId: input.turnId, status: "inProgress", revision: 1, summary: [] } });
          }
          reasoning += delta.reasoning;
          sink.emit("item/delta", { itemId: reasoningId, field: "summary.0", delta: delta.reasoning, turnId: input.turnId });
        }
        if (typeof delta.content === "string" && delta.content) {
          if (!startedItem) {
            startedItem = true;
            sink.emit("item/started", { item: { itemId, kind: "agentMessage", turnId: input.turnId, status: "inProgress", revision: 1, text: "" } });
          }
          text += delta.content;
          sink.emit("item/delta", { itemId, delta: delta.content, turnId: input.turnId });
        }
      }
    }
    if (startedReasoning) {
      sink.emit("item/completed", { item: { itemId: reasoningId, kind: "reasoning", turnId: input.turnId, status: "completed", revision: 2, summary: [reasoning] } });
    }
    if (startedItem || !streamError) {
      sink.emit("item/completed", { item: { itemId, kind: "agentMessage", phase: "final_answer", turnId: input.turnId, status: "completed", revision: 2, text } });
    }
    if (usage) this.emitUsage(sink, input.turnId, session.modelId, usage, Date.now() - started);
    if (streamError) {
      return { terminal: "failed", error: { kind: "provider", message: typeof streamError.message === "string" ? streamError.message : `${this.info.name} ended the reply with an error.`, retryable: true } };
    }
    this.verifiedAtMs = Date.now();
    return { terminal: "completed" };
  }

  private emitUsage(sink: AgentSink, turnId: string, modelId: string, usage: Json, durationMs: number): void {
    const prompt = num(usage.prompt_tokens) ?? 0;
    const output = num(usage.completion_tokens) ?? 0;
    const details = (usage.prompt_tokens_details ?? {}) as Json;
    const outDetails = (usage.completion_tokens_details ?? {}) as Json;
    sink.emit("session/tokenUsage", {
      turnId,
      modelId,
      durationMs,
      promptTokens: prompt,
      totalTokens: num(usage.total_tokens) ?? prompt + output,
      usage: {
        inputTokens: prompt,
        outputTokens: output,
        cachedTokens: num(details.cached_tokens) ?? 0,
        reasoningTokens: num(outDetails.reasoning_tokens) ?? 0,
      },
    });
    // The whole conversation is sent with every call, so this call's tokens are the context used.
    const windowTokens = [...this.cache.values()].flatMap((c) => c.models).find((m) => m.modelId === modelId)?.contextLimit;
    const used = prompt + output;
    const ctx: Json = { usedTokens: used, pressure: contextPressure(used, windowTokens) };
    if (windowTokens !== undefined) ctx.windowTokens = windowTokens;
    sink.emit("session/contextUsage", ctx);
  }
}

async function httpError(name: string, res: Response): Promise<{ kind: string; message: string; retryable: boolean }> {
  let detail = "";
  try {
    const body = (await res.json()) as { error?: { message?: unknown } };
    if (typeof body.error?.message === "string") detail = body.error.message.slice(0, 300);
  } catch {
    // no JSON body
  }
  const suffix = detail ? ` (${detail})` : "";
  switch (res.status) {
    case 401:
    case 403:
      return { kind: "auth", message: `${name} rejected the API key${suffix}.`, retryable: false };
    case 402:
      return { kind: "credits", message: `${name} reports that the account has no credits left${suffix}.`, retryable: false };
    case 429:
      return { kind: "rateLimited", message: `${name} is rate limiting requests; try again shortly${suffix}.`, retryable: true };
    default:
      return { kind: "provider", message: `${name} answered ${res.status}${suffix}.`, retryable: res.status >= 500 };
  }
}
