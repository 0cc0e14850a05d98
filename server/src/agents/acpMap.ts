// How the Agent Client Protocol's session updates, permission requests and form questions become
// the msp notifications of a thread, for one prompt turn. Pure bookkeeping: it emits through the
// given function and never talks to the agent itself.
import type * as acp from "@agentclientprotocol/sdk/unstable";
import { contextPressure } from "../usage/pressure.ts";

type Json = Record<string, unknown>;

// Our extensions, used only with agents that announce them in their capabilities' metadata
// (`_meta.ostravine`): a message added to the running prompt, a control of the thread (tasks,
// subagents, workflows, goals), and thread notifications the protocol has no update for.
export const EXT = {
  steer: "_ostravine/steer",
  control: "_ostravine/control",
  msp: "_ostravine/msp",
  allowance: "_ostravine/allowance",
} as const;

export type Emit = (method: string, params: Json) => void;

interface Segment {
  itemId: string;
  messageId: string | null;
  kind: "agentMessage" | "reasoning";
  text: string;
}

interface ToolState {
  id: string;
  itemId: string;
  revision: number;
  title: string;
  name: string | null;
  kind: string | null;
  status: string;
  locations: acp.ToolCallLocation[];
  rawInput: unknown;
  rawOutput: unknown;
  content: acp.ToolCallContent[];
  sentOutput: string;
  rejected: boolean;
}

// Output of the terminals the agent runs through us, by terminal id.
export interface TerminalOutputs {
  output(terminalId: string): string | null;
}

// ACP tool kinds as tool names the client classifies by their words.
const KIND_TOOL: Record<string, string> = {
  execute: "shell",
  read: "read_file",
  edit: "edit_file",
  delete: "delete_file",
  move: "move_file",
  search: "search",
  fetch: "web_fetch",
  think: "think",
  switch_mode: "switch_mode",
};

const isRecord = (v: unknown): v is Json => !!v && typeof v === "object" && !Array.isArray(v);
const textOf = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export class TurnMapper {
  private seg = 0;
  private segmentUses = new Map<string, number>();
  private open: Segment | null = null;
  private tools = new Map<string, ToolState>();
  private asks = 0;
  private approvals = 0;

  readonly turnId: string;
  private emit: Emit;
  private terminals: TerminalOutputs;

  constructor(turnId: string, emit: Emit, terminals: TerminalOutputs) {
    this.turnId = turnId;
    this.emit = emit;
    this.terminals = terminals;
  }

  update(u: acp.SessionUpdate): void {
    switch (u.sessionUpdate) {
      case "agent_message_chunk":
        this.chunk("agentMessage", u.content, u.messageId ?? null);
        return;
      case "agent_thought_chunk":
        this.chunk("reasoning", u.content, u.messageId ?? null);
        return;
      case "tool_call":
        this.closeSegment("completed");
        this.tool(u, true);
        return;
      case "tool_call_update":
        this.closeSegment("completed");
        this.tool(u, false);
        return;
      case "plan":
        this.emit("session/todoListChanged", {
          items: u.entries.map((e) => ({ content: e.content, text: e.content, status: e.status, priority: e.priority })),
        });
        return;
      case "usage_update":
        this.emit("session/contextUsage", { usedTokens: u.used, windowTokens: u.size, pressure: contextPressure(u.used, u.size) });
        return;
      default:
        // user_message_chunk (our own prompt echoed), commands, modes, session info and the rest
        // carry nothing the transcript shows.
        return;
    }
  }

  // A chunk continues the open message or thought; another kind, or another message id, starts a
  // new item.
  private chunk(kind: Segment["kind"], content: acp.ContentBlock, messageId: string | null): void {
    const delta = content.type === "text" ? content.text : content.type === "resource_link" ? `[${content.name}](${content.uri})` : "";
    if (delta === "") return;
    const o = this.open;
    if (o && (o.kind !== kind || (messageId !== null && o.messageId !== null && o.messageId !== messageId))) this.closeSegment("completed");
    if (!this.open) {
      const itemId = this.segmentId(kind, messageId);
      this.open = { itemId, messageId, kind, text: "" };
      const item: Json = { itemId, kind, status: "inProgress", revision: 1, turnId: this.turnId, text: "" };
      if (kind === "reasoning") item.summary = [];
      this.emit("item/started", { item });
    }
    this.open.text += delta;
    this.emit("item/delta", { itemId: this.open.itemId, delta, turnId: this.turnId, field: kind === "reasoning" ? "summary.0" : "text" });
  }

  // The agent's message id names the item (a message that resumes after another item gets a new one).
  private segmentId(kind: Segment["kind"], messageId: string | null): string {
    if (messageId === null) return `${this.turnId}:${kind === "agentMessage" ? "msg" : "think"}:${++this.seg}`;
    const base = `${this.turnId}-${messageId}`;
    const n = (this.segmentUses.get(base) ?? 0) + 1;
    this.segmentUses.set(base, n);
    return n === 1 ? base : `${base}-${n}`;
  }

  private closeSegment(status: string, final = false): void {
    const s = this.open;
    if (!s) return;
    this.open = null;
    const item: Json = { itemId: s.itemId, kind: s.kind, status, revision: 2, turnId: this.turnId, text: s.text };
    if (s.kind === "reasoning") item.summary = [s.text];
    if (final && s.kind === "agentMessage") item.phase = "final_answer";
    this.emit("item/completed", { item });
  }

  // A tool call's item, started, updated or completed; an update of a call we never saw starts it.
  private tool(u: acp.ToolCallUpdate | acp.ToolCall, fresh: boolean): ToolState {
    let t = this.tools.get(u.toolCallId);
    const isNew = !t;
    if (!t) {
      t = {
        id: u.toolCallId,
        itemId: `${this.turnId}:${u.toolCallId}`,
        revision: 0,
        title: "",
        name: null,
        kind: null,
        status: "pending",
        locations: [],
        rawInput: undefined,
        rawOutput: undefined,
        content: [],
        sentOutput: "",
        rejected: false,
      };
      this.tools.set(u.toolCallId, t);
    }
    if (typeof u.title === "string") t.title = u.title;
    if (typeof u.name === "string") t.name = u.name;
    if (typeof u.kind === "string") t.kind = u.kind;
    if (typeof u.status === "string") t.status = u.status;
    if (Array.isArray(u.locations)) t.locations = u.locations;
    if (u.rawInput !== undefined) t.rawInput = u.rawInput;
    if (u.rawOutput !== undefined) t.rawOutput = u.rawOutput;
    if (Array.isArray(u.content)) t.content = u.content;
    else if (fresh) t.content = [];
    this.publish(t, isNew ? "item/started" : undefined);
    return t;
  }

  private publish(t: ToolState, method?: string): void {
    t.revision++;
    const done = t.status === "completed" || t.status === "failed";
    const item = this.toolItem(t);
    t.sentOutput = typeof item.visibleOutput === "string" ? item.visibleOutput : "";
    this.emit(method ?? (done ? "item/completed" : "item/updated"), { item });
    if (done) this.tools.delete(t.id);
  }

  private toolItem(t: ToolState): Json {
    const diffs = t.content.filter((c): c is acp.Diff & { type: "diff" } => c.type === "diff");
    let tool = t.name ?? (t.kind ? KIND_TOOL[t.kind] : undefined) ?? "tool";
    if (!t.name && diffs.length > 0 && diffs.every((d) => d.oldText == null)) tool = "write_file";
    const args: Json = isRecord(t.rawInput) ? { ...t.rawInput } : t.rawInput === undefined ? {} : { input: t.rawInput };
    if (Array.isArray(args.command) && args.command.every((x) => typeof x === "string")) args.command = (args.command as string[]).join(" ");
    if (t.kind === "execute" && typeof args.command !== "string" && typeof args.cmd !== "string" && t.title) args.command = t.title;
    const path = diffs[0]?.path ?? t.locations[0]?.path;
    if (path && !["path", "file_path", "filePath", "filename", "file", "target_file", "targetFile"].some((k) => typeof args[k] === "string")) {
      args.file_path = path;
    }
    // The client draws file diffs from the arguments: one diff as old and new strings, several as edits.
    if (diffs.length === 1) {
      const d = diffs[0]!;
      if (d.oldText == null) args.content ??= d.newText;
      else {
        args.old_string = d.oldText;
        args.new_string = d.newText;
      }
    } else if (diffs.length > 1) {
      args.edits = diffs.map((d) => ({ file_path: d.path, old_string: d.oldText ?? "", new_string: d.newText }));
    }
    const item: Json = {
      itemId: t.itemId,
      kind: "toolCall",
      tool,
      title: t.title,
      // A call the user refused never ran: it settles as rejected, not as a failed run.
      status: t.status === "completed" ? "completed" : t.status === "failed" ? (t.rejected ? "rejected" : "failed") : "inProgress",
      revision: t.revision,
      turnId: this.turnId,
      args: JSON.stringify(args),
    };
    if (t.kind) item.toolKind = t.kind;
    if (t.locations.length) item.locations = t.locations.map((l) => (l.line != null ? { path: l.path, line: l.line } : { path: l.path }));
    if (diffs.length) item.diffs = diffs.map((d) => ({ path: d.path, oldText: d.oldText ?? null, newText: d.newText }));
    const output = this.outputOf(t);
    if (output !== "") item.visibleOutput = output;
    if (item.status === "rejected") item.failureReason = "The request was declined.";
    return item;
  }

  private outputOf(t: ToolState): string {
    const parts: string[] = [];
    for (const c of t.content) {
      if (c.type === "content" && c.content.type === "text") parts.push(c.content.text);
      else if (c.type === "terminal") {
        const out = this.terminals.output(c.terminalId);
        if (out) parts.push(out);
      }
    }
    if (parts.length) return parts.join("\n");
    const raw = t.rawOutput;
    if (typeof raw === "string") return raw;
    if (isRecord(raw)) {
      for (const k of ["formatted_output", "aggregated_output", "output", "stdout", "content", "result"]) {
        const v = textOf(raw[k]);
        if (v) return v;
      }
    }
    return "";
  }

  // A terminal of a tool call wrote more output: stream the new part, or restate the output when
  // the terminal dropped its start.
  terminalOutput(terminalId: string): void {
    for (const t of this.tools.values()) {
      if (!t.content.some((c) => c.type === "terminal" && c.terminalId === terminalId)) continue;
      const out = this.outputOf(t);
      if (out.startsWith(t.sentOutput)) {
        const delta = out.slice(t.sentOutput.length);
        if (delta === "") continue;
        t.sentOutput = out;
        this.emit("item/delta", { itemId: t.itemId, delta, field: "output", turnId: this.turnId });
      } else this.publish(t);
    }
  }

  // The approval request of a permission request, and the tool call it gates.
  approval(req: acp.RequestPermissionRequest, feedback: boolean): { approvalId: string; params: Json } {
    this.closeSegment("completed");
    const t = this.tool(req.toolCall, false);
    const approvalId = `${this.turnId}:approval:${++this.approvals}`;
    const availableChoices = req.options.map((o) => {
      const allow = o.kind === "allow_once" || o.kind === "allow_always";
      const c: Json = { choiceId: o.optionId, label: o.name, decision: allow ? "approved" : "denied" };
      // A choice that stays in force is a rule: never taken by automatic approval.
      if (o.kind === "allow_always" || o.kind === "reject_always") c.rulePreview = o.name;
      if (!allow && feedback) c.acceptsFeedback = true;
      return c;
    });
    const args = this.toolItem(t).args as string;
    return {
      approvalId,
      params: { approvalId, itemId: t.itemId, currentRequirementId: approvalId, availableChoices, subject: this.subject(t, args), toolName: t.name ?? t.title, rawArgs: args },
    };
  }

  // The agent's answer to a decision: a refused call that the agent leaves open is failed with the turn.
  decided(toolCallId: string, allowed: boolean): void {
    const t = this.tools.get(toolCallId);
    if (t && !allowed) t.rejected = true;
  }

  private subject(t: ToolState, argsText: string): Json {
    const args = JSON.parse(argsText) as Json;
    const path = textOf(args.file_path) ?? textOf(args.path) ?? t.locations[0]?.path ?? null;
    switch (t.kind) {
      case "execute": {
        const command = textOf(args.command) ?? textOf(args.cmd) ?? t.title;
        const raw = isRecord(t.rawInput) ? t.rawInput.command : undefined;
        const s: Json = { kind: "shell", command };
        if (Array.isArray(raw) && raw.every((x) => typeof x === "string")) s.stages = [{ argv: raw }];
        return s;
      }
      case "edit":
      case "delete":
      case "move":
        return { kind: "fileAccess", access: "write", path, target: path ?? t.title };
      case "read":
        return { kind: "fileAccess", access: "read", path, target: path ?? t.title };
      case "fetch":
        return { kind: "network", target: textOf(args.url) ?? textOf(args.uri) ?? t.title };
      default:
        return { kind: "tool", toolName: t.name ?? t.title };
    }
  }

  // A form question becomes a question request on a tool call: the agent's own call when the
  // request names one, else a question call of ours. Returns its id and how to read answers back.
  question(req: acp.CreateElicitationRequest & { mode: "form" }): { userInputId: string; params: Json; answer: (a: Answer[]) => Json; own: boolean } {
    this.closeSegment("completed");
    const scope = req as { toolCallId?: string | null };
    const known = scope.toolCallId ? this.tools.get(scope.toolCallId) : undefined;
    const schema: acp.ElicitationSchema = req.requestedSchema ?? {};
    const props = Object.entries(schema.properties ?? {});
    const required = new Set(schema.required ?? []);
    const questions = props.map(([id, p]) => questionOf(id, p as Json, required.has(id), req.message));
    if (questions.length === 0) questions.push({ id: "answer", header: "", question: req.message, options: [] });
    let itemId: string;
    if (known) itemId = known.itemId;
    else {
      itemId = `${this.turnId}:ask:${++this.asks}`;
      const args = { questions: questions.map((q) => ({ id: q.id, question: q.question })) };
      this.emit("item/started", { item: { itemId, kind: "toolCall", tool: "ask_question", status: "inProgress", revision: 1, turnId: this.turnId, args: JSON.stringify(args) } });
    }
    const answer = (answers: Answer[]): Json => {
      const content: Json = {};
      for (const a of answers) {
        const p = (schema.properties ?? {})[a.questionId] as Json | undefined;
        content[a.questionId] = valueOf(p, a);
      }
      return content;
    };
    return { userInputId: itemId, params: { userInputId: itemId, itemId, questions, message: req.message }, answer, own: !known };
  }

  settleQuestion(itemId: string, summary: string): void {
    this.emit("item/completed", { item: { itemId, kind: "toolCall", tool: "ask_question", status: "completed", revision: 2, turnId: this.turnId, visibleOutput: summary } });
  }

  // Ends the turn's items: the last reply is the final answer; tool calls the agent left open end
  // with the turn (a refused one as rejected).
  finish(terminal: "completed" | "cancelled" | "failed"): void {
    const status = terminal === "completed" ? "completed" : terminal;
    this.closeSegment(status, terminal === "completed");
    for (const t of [...this.tools.values()]) {
      t.status = t.rejected ? "failed" : terminal === "completed" ? "completed" : "failed";
      t.revision++;
      const item = this.toolItem(t);
      if (terminal === "cancelled" && !t.rejected) item.status = "cancelled";
      this.emit("item/completed", { item });
    }
    this.tools.clear();
  }
}

export interface Answer {
  questionId: string;
  freeText?: string;
  selectedLabels?: string[];
  selectedLabel?: string;
}

interface Question {
  id: string;
  header: string;
  question: string;
  options: { label: string; description?: string; value?: unknown }[];
  selection?: Json;
}

function optionsOf(p: Json): { label: string; description?: string; value: unknown }[] {
  const titled = (list: unknown) =>
    Array.isArray(list)
      ? list.filter(isRecord).map((o) => {
          const r: { label: string; description?: string; value: unknown } = { label: String(o.title ?? o.const), value: o.const };
          if (typeof o.description === "string") r.description = o.description;
          return r;
        })
      : [];
  if (Array.isArray(p.oneOf)) return titled(p.oneOf);
  if (Array.isArray(p.enum)) return p.enum.map((v) => ({ label: String(v), value: v }));
  if (p.type === "boolean") return [{ label: "Yes", value: true }, { label: "No", value: false }];
  if (p.type === "array" && isRecord(p.items)) {
    if (Array.isArray(p.items.anyOf)) return titled(p.items.anyOf);
    if (Array.isArray(p.items.enum)) return p.items.enum.map((v) => ({ label: String(v), value: v }));
  }
  return [];
}

function questionOf(id: string, p: Json, required: boolean, message: string): Question {
  const options = optionsOf(p);
  const q: Question = {
    id,
    header: textOf(p.title) ?? id,
    question: textOf(p.description) ?? textOf(p.title) ?? message,
    options: options.map((o) => (o.description !== undefined ? { label: o.label, description: o.description } : { label: o.label })),
  };
  if (p.type === "array") {
    q.selection = { mode: "multiple", minSelections: typeof p.minItems === "number" ? p.minItems : required ? 1 : 0 };
    if (typeof p.maxItems === "number") q.selection.maxSelections = p.maxItems;
  } else if (options.length) q.selection = { mode: "single" };
  return q;
}

// An answer as the value the form's schema asks for.
function valueOf(p: Json | undefined, a: Answer): unknown {
  const options = p ? optionsOf(p) : [];
  const pick = (label: string) => options.find((o) => o.label === label)?.value ?? label;
  if (a.selectedLabels) return a.selectedLabels.map(pick);
  if (a.selectedLabel !== undefined) return pick(a.selectedLabel);
  const text = a.freeText ?? "";
  if (p?.type === "number" || p?.type === "integer") {
    const n = Number(text);
    return Number.isFinite(n) ? (p.type === "integer" ? Math.trunc(n) : n) : text;
  }
  if (p?.type === "boolean") return /^(y|yes|true|1)$/i.test(text.trim());
  return text;
}

export function answerSummary(answers: Answer[]): string {
  return answers.map((a) => a.selectedLabels?.join(", ") ?? a.selectedLabel ?? a.freeText ?? "").join("\n");
}

// What a prompt's stop reason means for the turn.
export function outcomeOfStop(stop: acp.StopReason, label: string): { terminal: "completed" | "cancelled" | "failed"; error?: { kind: string; message: string; retryable: boolean } } {
  switch (stop) {
    case "end_turn":
      return { terminal: "completed" };
    case "cancelled":
      return { terminal: "cancelled" };
    case "max_tokens":
      return { terminal: "failed", error: { kind: "maxTokens", message: `${label} stopped: the reply reached its token limit.`, retryable: true } };
    case "max_turn_requests":
      return { terminal: "failed", error: { kind: "maxTurnRequests", message: `${label} stopped: the turn reached its limit of model requests.`, retryable: true } };
    case "refusal":
      return { terminal: "failed", error: { kind: "refusal", message: `${label} refused to continue this turn.`, retryable: false } };
    default:
      return { terminal: "completed" };
  }
}

// The time a prompt kept the agent at work, as we see it: from sending the prompt to its reply,
// less the spans in which the agent waited for the user (a permission request or a question
// open). The protocol reports no timing of the model calls behind a prompt, so this stands for
// them.
export class PromptClock {
  private open = 0;
  private since = 0;
  private waited = 0;
  private readonly start: number;

  constructor(now = Date.now()) {
    this.start = now;
  }

  // The agent asked the user something.
  ask(now = Date.now()): void {
    if (this.open++ === 0) this.since = now;
  }

  // One of its questions was settled.
  settled(now = Date.now()): void {
    if (this.open === 0) return;
    if (--this.open === 0) this.waited += now - this.since;
  }

  workedMs(now = Date.now()): number {
    const waiting = this.open > 0 ? now - this.since : 0;
    return Math.max(0, now - this.start - this.waited - waiting);
  }
}

// Token usage of a prompt, as the thread's token-usage notification: one model call of the turn.
export function tokenUsageOf(u: acp.Usage, turnId: string, modelId: string | null, durationMs: number): Json {
  return {
    turnId,
    modelId,
    durationMs,
    promptTokens: u.inputTokens,
    totalTokens: u.totalTokens,
    usage: {
      inputTokens: u.inputTokens,
      outputTokens: u.outputTokens,
      cachedTokens: u.cachedReadTokens ?? 0,
      cacheReadTokens: u.cachedReadTokens ?? 0,
      cacheWriteTokens: u.cachedWriteTokens ?? 0,
      reasoningTokens: u.thoughtTokens ?? 0,
    },
  };
}
