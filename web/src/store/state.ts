// The client's one state tree and the pure changes of it that every operation builds on. Each
// change takes the current state and returns a new object along the changed path only, or the
// same state when nothing changed.

import type {
  AttachmentPreview,
  Environment,
  Project,
  ProviderId,
  Session,
  ShellRun,
  StoredAttachment,
  WireAttachment,
} from "../api/types";
import type { ModelEntry, TitleSettings } from "../catalog/catalog";
import { emptyFold } from "../fold/fold";
import type { FoldMeta, ThreadFold } from "../fold/types";
import type { Preferences } from "../prefs/prefs";
import { homeRoute, type Route } from "./routes";

export type BootState = "loading" | "ready" | "error";
export type ConnectionState = "connecting" | "open" | "lost";
export type ThreadLoad = "idle" | "loading" | "ready" | "error";

export interface ThreadState {
  load: ThreadLoad;
  error: string | null;
  readOnly: boolean;
  readOnlyReason: string | null;
  truncated: boolean;
  fold: ThreadFold;
  attachments: StoredAttachment[];
  shellRuns: ShellRun[];
}

export function emptyThreadState(): ThreadState {
  return {
    load: "idle",
    error: null,
    readOnly: false,
    readOnlyReason: null,
    truncated: false,
    fold: emptyFold(),
    attachments: [],
    shellRuns: [],
  };
}

export type ToastTone = "info" | "success" | "error";

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Toast {
  id: number;
  tone: ToastTone;
  title: string;
  detail?: string;
  action?: ToastAction;
}

export const MAX_TOASTS = 4;

/** How long a toast stays, by tone. */
export const toastLifetimeMs: Readonly<Record<ToastTone, number>> = { info: 5000, success: 4000, error: 9000 };

/**
 * Keys of actions under way (each refuses to start again while its key is present): "start",
 * "stop:<sessionId>", "shell:<sessionId>", "fork:<sessionId>", "approval:<approvalId>",
 * "input:<userInputId>", "goal:<sessionId>", "task:<sessionId>:<taskId>" or ":all",
 * "subagent:<sessionId>:<subagentId>", "workflow:<sessionId>:<runId>:<childId>" or ":run",
 * "cloneProject", "addProject", "save:<cwd>\n<path>".
 */
export type BusyKey = string;

export const busyKeys = {
  start: "start",
  stop: (sessionId: string) => `stop:${sessionId}`,
  shell: (sessionId: string) => `shell:${sessionId}`,
  fork: (sessionId: string) => `fork:${sessionId}`,
  approval: (approvalId: string) => `approval:${approvalId}`,
  input: (userInputId: string) => `input:${userInputId}`,
  goal: (sessionId: string) => `goal:${sessionId}`,
  task: (sessionId: string, taskId: string | null) => `task:${sessionId}:${taskId ?? "all"}`,
  subagent: (sessionId: string, subagentId: string) => `subagent:${sessionId}:${subagentId}`,
  workflow: (sessionId: string, runId: string, childId: string | null) =>
    `workflow:${sessionId}:${runId}:${childId ?? "run"}`,
  cloneProject: "cloneProject",
  addProject: "addProject",
  save: (cwd: string, path: string) => `save:${cwd}\n${path}`,
} as const;

export interface ProviderStatus {
  id: string;
  kind?: string;
  name?: string;
  detail?: string;
  configured?: boolean;
  credentials?: unknown;
  setup?: unknown;
  verifiedAtMs?: number | null;
  allowance?: unknown;
  [key: string]: unknown;
}

export interface PlanUsage {
  observedAtMs: number;
  [key: string]: unknown;
}

export interface DraftHandoff {
  key: string;
  text: string;
  attachments: WireAttachment[];
  previews: AttachmentPreview[];
}

export interface SkillsState {
  status: "loading" | "ready" | "error";
  skills: unknown[];
  error: string | null;
  loadedAt: number | null;
}

/** A thread's files panel: its tabs (paths in opening order), the file shown and the line marked. */
export interface FilePanel {
  tabs: string[];
  active: string | null;
  tree: boolean;
  line: { start: number; end: number } | null;
}

/** An unsaved edit of a file and the modification time of the version it started from. */
export interface FileDraft {
  content: string;
  baseMtimeMs: number | null;
}

/** What the last successful save of a file wrote, shown until the file is read again. */
export interface SavedFile {
  content: string;
  mtimeMs: number | null;
}

/** The open picker is shaped by the views that own it. */
export type Picker = Record<string, unknown> & { kind: string };

/** The provider handoff under review: the source thread, the target provider and the text to share. */
export interface HandoffReview {
  sourceId: string;
  provider: ProviderId;
  context: string;
}

export interface AppState {
  boot: BootState;
  bootError: string | null;
  env: Environment | null;
  connection: ConnectionState;
  projects: Project[];
  sessions: Record<string, Session>;
  sessionsLoaded: boolean;
  discovering: boolean;
  route: Route;
  threads: Record<string, ThreadState>;
  models: ModelEntry[];
  /** Why the last model load failed, or null. */
  modelsError: string | null;
  titleSettings: TitleSettings | null;
  prefs: Preferences;
  toasts: Toast[];
  paletteOpen: boolean;
  addProjectOpen: boolean;
  busy: Record<BusyKey, true>;
  bypassAll: boolean;
  bypassThreads: string[];
  hostError: string | null;
  planUsage: PlanUsage | null;
  providerStatuses: ProviderStatus[];
  filePanels: Record<string, FilePanel>;
  fileDrafts: Record<string, FileDraft>;
  fileVersions: Record<string, number>;
  fileSaves: Record<string, SavedFile>;
  fileTreeOpen: Record<string, boolean>;
  draftHandoff: DraftHandoff | null;
  updates: unknown;
  skills: Record<string, SkillsState>;
  picker: Picker | null;
  handoff: HandoffReview | null;
}

export function initialAppState(prefs: Preferences): AppState {
  return {
    boot: "loading",
    bootError: null,
    env: null,
    connection: "connecting",
    projects: [],
    sessions: {},
    sessionsLoaded: false,
    discovering: false,
    route: homeRoute,
    threads: {},
    models: [],
    modelsError: null,
    titleSettings: null,
    prefs,
    toasts: [],
    paletteOpen: false,
    addProjectOpen: false,
    busy: {},
    bypassAll: false,
    bypassThreads: [],
    hostError: null,
    planUsage: null,
    providerStatuses: [],
    filePanels: {},
    fileDrafts: {},
    fileVersions: {},
    fileSaves: {},
    fileTreeOpen: {},
    draftHandoff: null,
    updates: null,
    skills: {},
    picker: null,
    handoff: null,
  };
}

// ---------------------------------------------------------------------------------------------
// Pure changes

/** Adds a toast, keeping the newest MAX_TOASTS. */
export function withToast(state: AppState, toast: Toast): AppState {
  return { ...state, toasts: [...state.toasts.slice(-(MAX_TOASTS - 1)), toast] };
}

export function withoutToast(state: AppState, id: number): AppState {
  if (!state.toasts.some((t) => t.id === id)) return state;
  return { ...state, toasts: state.toasts.filter((t) => t.id !== id) };
}

export function withBusy(state: AppState, key: BusyKey, on: boolean): AppState {
  const present = key in state.busy;
  if (present === on) return state;
  const busy = { ...state.busy };
  if (on) busy[key] = true;
  else delete busy[key];
  return { ...state, busy };
}

export function isBusy(state: AppState, key: BusyKey): boolean {
  return key in state.busy;
}

export function withThread(state: AppState, sessionId: string, thread: ThreadState): AppState {
  if (state.threads[sessionId] === thread) return state;
  return { ...state, threads: { ...state.threads, [sessionId]: thread } };
}

/** Applies the change to the thread's fold; the same state when there is no thread or no change. */
export function withFold(state: AppState, sessionId: string, change: (fold: ThreadFold) => ThreadFold): AppState {
  const thread = state.threads[sessionId];
  if (thread === undefined) return state;
  const fold = change(thread.fold);
  if (fold === thread.fold) return state;
  return withThread(state, sessionId, { ...thread, fold });
}

export function withMeta(state: AppState, sessionId: string, patch: Partial<FoldMeta>): AppState {
  return withFold(state, sessionId, (fold) => ({ ...fold, meta: { ...fold.meta, ...patch } }));
}

export function withSession(state: AppState, session: Session): AppState {
  return { ...state, sessions: { ...state.sessions, [session.sessionId]: session } };
}
