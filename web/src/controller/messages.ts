// Texts the controller builds for the server and the user: send keys, the messages that share a
// shell run's output or ask the agent to run a command, and toast details. Pure functions.

import type { AttachmentPreview, ProviderId, ReasoningEffort, WireAttachment } from "../api/types";

export interface SendOptions {
  /** Wire attachments sent with the turn. */
  attachments?: WireAttachment[];
  /** The attachments as the echo shows them. */
  previews?: AttachmentPreview[];
  /** Shown instead of the text sent (a skill prompt, a shared shell run). */
  displayText?: string;
  /** The message should steer the running turn. */
  steer?: boolean;
  /** The message should wait for the running turn. */
  queue?: boolean;
  /** Sent as it is, without "!" or "/" handling. */
  raw?: boolean;
  /** Send to this thread instead of the open one. */
  sessionId?: string;
}

/** The identity of a send: an identical send while one is on its way is not sent again. */
export function sendKey(sessionId: string, text: string, options: SendOptions): string {
  const mode = options.steer ? "steer" : options.queue ? "queue" : "send";
  const attachments = (options.attachments ?? [])
    .map((a) => [a.name, a.mediaType, String(a.base64.length), a.base64.slice(0, 24)].join(":"))
    .join(",");
  return [sessionId, mode, options.displayText ?? "", text, attachments].join("\n");
}

/** A fence of backticks that no run of backticks in the texts can close: 3, or one longer than the longest run. */
export function fenceFor(...texts: string[]): string {
  let longest = 0;
  for (const text of texts) {
    for (const run of text.match(/`+/g) ?? []) longest = Math.max(longest, run.length);
  }
  return "`".repeat(Math.max(3, longest + 1));
}

export interface ShellRunLike {
  command: string;
  output: string;
  exitCode: number | null;
}

/**
 * The message that shares a shell run with the agent. The fence is measured over the command as
 * well as the output, so backticks in either cannot end a block early.
 */
export function shellOutputMessage(run: ShellRunLike): { text: string; displayText: string } {
  const fence = fenceFor(run.command, run.output);
  const exit = run.exitCode === 0 ? "" : ` (exit ${run.exitCode ?? "unknown"})`;
  const output = run.output.trim() || "(no output)";
  const text = [
    `I ran this in the workspace${exit}:`,
    "",
    `${fence}sh`,
    run.command,
    fence,
    "",
    "Its output:",
    "",
    fence,
    output,
    fence,
  ].join("\n");
  return { text, displayText: `Shared the output of \`${run.command}\`` };
}

/** The message asking the agent to run a command with its own shell tool, after the "!" path failed. */
export function askToRunMessage(command: string): string {
  const fence = fenceFor(command);
  return [
    "Run this with your shell tool and show me the output:",
    "",
    `${fence}sh`,
    command,
    fence,
    "",
    "That failure came from Varquel's `!` path, not from your tools: your own shell works here.",
  ].join("\n");
}

/** The detail of the "Nothing to compact yet" toast; undefined without a reason. */
export function compactNoopDetail(reason: string | null): string | undefined {
  if (reason === null || reason === "") return undefined;
  if (reason === "no_compactable_history") return "There is no earlier history to summarize.";
  return reason.charAt(0).toUpperCase() + reason.slice(1).replace(/_/g, " ");
}

/** The effort a new turn asks for, or undefined when it is left out. */
export function turnEffort(provider: ProviderId, effort: ReasoningEffort | null, imageThread: boolean): string | undefined {
  if (imageThread || effort === null) return undefined;
  if (provider === "antigravity" && effort !== "low" && effort !== "medium" && effort !== "high") return undefined;
  return effort;
}

/** The rest of a "!" text as a shell command, or null when the text is no shell command. */
export function shellCommandOf(text: string): string | null {
  const match = /^!\s*(\S[\s\S]*)$/.exec(text);
  return match ? match[1].trim() : null;
}

export const PROVIDER_NAMES: Readonly<Record<string, string>> = { quorvex: "Quorvex", openrouter: "OpenRouter" };
