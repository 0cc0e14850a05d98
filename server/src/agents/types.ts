import type { ApprovalMode, Effort, ProviderId, SessionMode } from "../sessions.ts";

// What a driver knows of the thread it works for.
export interface AgentSessionInfo {
  sessionId: string;
  provider: ProviderId;
  cwd: string | null;
  mode: SessionMode;
  modelId: string | null;
  approvalMode: ApprovalMode;
  effort: Effort | null;
  // Earlier messages of the thread, oldest first (hosted providers replay them).
  history: { role: "user" | "assistant"; text: string }[];
}

export interface TurnAttachment {
  name: string;
  mediaType: string;
  base64: string;
  width?: number;
  height?: number;
}

export interface TurnInput {
  turnId: string;
  text: string;
  displayText?: string;
  reasoningEffort?: Effort;
  attachments: TurnAttachment[];
  // A turn the server starts for a control of the thread (compact, goal, subagent, workflow)
  // rather than for a message: { type, ... }. Such a turn has no user message of its own.
  purpose?: Record<string, unknown>;
}

export interface QuestionAnswer {
  questionId: string;
  freeText?: string;
  selectedLabels?: string[];
  selectedLabel?: string;
}

export interface TurnOutcome {
  terminal: "completed" | "failed" | "cancelled";
  error?: { kind: string; message: string; retryable?: boolean };
}

// Everything a driver reports goes through the sink as msp notifications (method and params).
// The runtime adds the turn's own bookkeeping (turn/started, turn/completed, the user's message).
export interface AgentSink {
  emit(method: string, params: Record<string, unknown>): void;
  // A subscription allowance reading (tier and windows) for the provider's status.
  allowance?(reading: Record<string, unknown>): void;
}

// A running turn.
export interface AgentTurn {
  done: Promise<TurnOutcome>;
  // Adds a message to the running turn; false when this agent cannot take one mid-turn.
  steer(input: TurnInput, commandId: string): boolean;
  interrupt(): void;
  decideApproval(d: { approvalId: string; choiceId: string; decision: string; feedback: string | null }): void;
  answerUserInput(d: { userInputId: string; outcome: "answered" | "cancelled" | "clarified"; answers: QuestionAnswer[]; content?: string }): void;
  // Hands a control of the thread (a task, subagent, workflow or goal action) to the running
  // turn; false when this agent takes none.
  control?(msg: Record<string, unknown>): boolean;
}

export interface ModelEntryOut {
  modelId: string;
  displayLabel: string;
  description?: string | null;
  isDefault?: boolean;
  isActive?: boolean;
  contextLimit?: number;
  outputLimit?: number;
  cost?: { input: number; output: number; cached?: number; image?: number; imageUnit?: string; currency?: string | null };
  inputModalities?: string[];
  outputModalities?: string[];
}

export interface ProviderStatus {
  id: ProviderId;
  kind: string;
  name: string;
  detail?: string;
  configured: boolean;
  credentials?: { persistentSupported: boolean; saved: boolean; source: "none" | "system" | "environment" | "session"; error?: string };
  // `missing`: what keeps an agent whose own program is there from running, and how to mend it.
  setup?: { installed: boolean; authenticated?: boolean; installCommand: string; loginCommand: string; docsUrl: string; path?: string | null; missing?: string };
  verifiedAtMs?: number;
  allowance?: Record<string, unknown>;
}

export interface AgentDriver {
  readonly id: ProviderId;
  status(refresh: boolean): Promise<ProviderStatus>;
  models(opts: { mode?: "image"; refresh?: boolean }): Promise<ModelEntryOut[]>;
  startTurn(session: AgentSessionInfo, input: TurnInput, sink: AgentSink): AgentTurn;
  // Whether the agent can take a message while a turn runs.
  readonly canSteer: boolean;
}
