// Records exchanged with the local server. Only the keys the client reads are typed; the server
// may send more, and such records are kept as they arrive.

export type ProviderId = "codex" | "muse" | "antigravity" | "quorvex" | "openrouter";
export type ApprovalMode = "allowAll" | "denyUnmatched" | "onRequest" | "promptUnmatched";
export type ReasoningEffort = "none" | "minimal" | "low" | "medium" | "high" | "xhigh" | "max";

export interface Project {
  cwd: string;
  displayName: string;
  pinned: boolean;
  [key: string]: unknown;
}

export interface SessionLive {
  pendingApprovals?: number;
  pendingInputs?: number;
  activeTurnId?: string | null;
  turnStartedAt?: number | string | null;
  lastTerminal?: string | null;
  lastError?: unknown;
  goal?: { status?: string; [key: string]: unknown } | null;
  [key: string]: unknown;
}

export interface Session {
  sessionId: string;
  cwd: string | null;
  title: string | null;
  titleSource?: string | null;
  mode: string;
  modelId?: string | null;
  createdAt: string;
  activityAt?: string | null;
  settled?: boolean;
  settledAt?: string | null;
  unsettledAt?: string | null;
  archived?: boolean;
  live?: SessionLive | null;
  [key: string]: unknown;
}

export interface Environment {
  platform: string;
  runtime?: string;
  wslAvailable?: boolean;
  defaultDistro?: string | null;
  museFound: boolean;
  musePath?: string | null;
  multiProvider: boolean;
  version?: string;
  persistent?: boolean;
  [key: string]: unknown;
}

/** One agent-session notification. `seq` is the session's event number, when the server sends one. */
export interface MspEvent {
  method: string;
  params: Record<string, unknown>;
  at?: number;
  seq?: number;
}

export interface ShellRun {
  id: string;
  command: string;
  output: string;
  exitCode: number | null;
  durationMs: number;
  truncated: boolean;
  at: number | string;
  [key: string]: unknown;
}

/** An attachment as sent with a turn. */
export interface WireAttachment {
  name: string;
  mediaType: string;
  base64: string;
  width?: number;
  height?: number;
}

/** An attachment as shown on a local echo. */
export interface AttachmentPreview {
  name: string;
  mediaType: string;
  kind: string;
  url: string;
}

/** An attachment as stored by the server. */
export interface StoredAttachment {
  id: string;
  turnId: string | null;
  name: string;
  mediaType: string;
  kind: string;
  url: string;
  [key: string]: unknown;
}

export interface TranscriptMsp {
  activeTurnId?: string | null;
  contextUsage?: unknown;
  tokenUsage?: unknown;
  modelId?: string | null;
  approvalMode?: unknown;
  [key: string]: unknown;
}

export interface Transcript {
  events: MspEvent[];
  pending?: { approvals?: Record<string, unknown>[]; userInputs?: Record<string, unknown>[] };
  msp?: TranscriptMsp | null;
  session?: Session;
  readOnly?: boolean;
  readOnlyReason?: string | null;
  truncated?: boolean;
  attachments?: StoredAttachment[];
  shellRuns?: ShellRun[];
  /** The sequence number of the newest event the transcript holds. */
  lastSeq?: number;
  [key: string]: unknown;
}

export type StreamMessage =
  | { type: "hello"; [key: string]: unknown }
  | { type: "connection"; state: string }
  | {
      type: "msp";
      sessionId: string;
      method: string;
      params: Record<string, unknown>;
      at?: number;
      seq?: number;
    }
  | { type: "plan-usage"; usage: unknown }
  | { type: "session-status"; sessionId: string; live: SessionLive }
  | { type: "shell-run"; sessionId: string; run: ShellRun }
  | { type: "sessions-changed" }
  | { type: "host"; state: string; message?: string };
