import type { ApprovalMode, AttachmentPreview } from "../api/types";

/** One transcript entry, kept as the server sent it, with `status` and `revision` filled in. */
export interface ThreadItem {
  itemId: string;
  kind: string;
  status: string;
  revision: number;
  turnId?: string;
  commandId?: string;
  text?: string;
  displayText?: string;
  visibleOutput?: string;
  summary?: string[];
  phase?: string;
  steered?: boolean;
  retracted?: boolean;
  [key: string]: unknown;
}

export interface TurnError {
  kind: string;
  message: string;
  retryable: boolean;
}

export interface TurnRetry {
  attempt: number;
  maxAttempts: number;
  nextAttempt: number;
  reason: string;
  retryDelayMs: number;
}

export interface TurnStream {
  chars: number;
  startAt: number;
  lastAt: number;
}

export interface Turn {
  turnId: string;
  startedAt?: number;
  terminal?: string;
  durationMs?: number;
  firstTokenMs?: number;
  completedAt?: number;
  error?: TurnError;
  retry?: TurnRetry;
  retracted?: boolean;
  dismissed?: boolean;
  stream?: TurnStream;
}

export interface ApprovalRequest {
  approvalId: string;
  sessionId?: string;
  itemId?: string;
  currentRequirementId?: string;
  availableChoices?: unknown[];
  subject?: unknown;
  [key: string]: unknown;
}

export interface UserInputRequest {
  userInputId: string;
  questions?: unknown[];
  [key: string]: unknown;
}

export interface ApprovalResolution {
  decision: string;
  resolvedBy: string;
}

export interface UserInputSettlement {
  outcome: string;
  answers: unknown[];
  /** The question's tool-call item, when the request or the settlement named it. */
  itemId?: string;
}

export interface ModelCall {
  turnId: string | null;
  modelId: string | null;
  promptTokens: number;
  outputTokens: number;
  inputTokens: number;
  cachedTokens: number;
  cacheReadTokens: number;
  cacheWriteTokens: number;
  reasoningTokens: number;
  durationMs: number | null;
}

export interface Goal {
  objective: string;
  status: string;
  percentComplete: number;
  currentWork?: string;
  nextWork?: string;
}

export interface GoalPause {
  from: number;
  to: number | null;
}

export interface ContextUsage {
  usedTokens: number;
  windowTokens?: number;
  pressure: string;
}

export interface TokenTotals {
  promptTokens: number;
  outputTokens: number;
  totalTokens: number;
}

export interface FoldMeta {
  todoList: unknown[] | null;
  branch: string | null;
  contextUsage: ContextUsage | null;
  tokenTotals: TokenTotals | null;
  calls: Record<string, ModelCall>;
  modelId: string | null;
  approvalMode: ApprovalMode | null;
  goal: Goal | null;
  goalSeen: boolean;
  goalSince: number | null;
  goalStatusAt: number | null;
  goalPauses: GoalPause[];
}

export type EchoDisposition = "sending" | "queued" | "steered" | "started";

/** The local copy of a message the user sent, shown until the agent's own copy arrives. */
export interface Echo {
  localId: string;
  text: string;
  turnId: string | null;
  disposition: EchoDisposition;
  createdAt: number;
  attachments?: AttachmentPreview[];
}

export interface ThreadFold {
  items: Record<string, ThreadItem>;
  order: string[];
  turns: Record<string, Turn>;
  activeTurnId: string | null;
  approvals: Record<string, ApprovalRequest>;
  resolved: Record<string, ApprovalResolution>;
  userInputs: Record<string, UserInputRequest>;
  settled: Record<string, UserInputSettlement>;
  echoes: Echo[];
  meta: FoldMeta;
  closed: boolean;
}

/** One display group of the transcript: a turn's items, or one item without a turn. */
export interface TurnBlock {
  key: string;
  turnId: string | null;
  prompt: ThreadItem | null;
  entries: ThreadItem[];
  images: ThreadItem[];
  final: ThreadItem | null;
  info: Turn | null;
  running: boolean;
}
