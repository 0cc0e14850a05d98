// The command palette's entries: global actions, every thread, and a new thread in every project.

import type { Project, Session } from "../../api/types";
import { baseName } from "../../format/format";
import type { UpdateState } from "../../desktop/updates";
import type { AppState } from "../../store/state";
import { byActivity, sessionStatus, type SessionStatus } from "../status";
import { loadedFold } from "../useSidebarEntries";

export type PaletteIcon =
  | "square-pen"
  | "folder-plus"
  | "refresh"
  | "layers"
  | "panel-left"
  | "monitor"
  | "sun"
  | "moon"
  | "zoom-in"
  | "zoom-out"
  | "rotate-ccw"
  | "rotate-cw"
  | "folder";

export interface PaletteOps {
  newChat(): void;
  newThread(cwd?: string | null): void;
  openThread(sessionId: string): void;
  setAddProjectOpen(open: boolean): void;
  discoverAll(): void | Promise<void>;
  setGroupBy(groupBy: string): void;
  toggleSidebar(): void;
  setTheme(theme: "system" | "light" | "dark"): void;
  zoomIn(): void;
  zoomOut(): void;
  resetZoom(): void;
  restartToUpdate?(): void;
  checkForUpdates?(): void;
}

export interface ActionEntry {
  kind: "action";
  value: string;
  keywords?: string[];
  icon: PaletteIcon;
  content: string;
  /** Key caps after the modifier, or none. */
  keys?: string[];
  run: (ops: PaletteOps) => void;
}

export interface ThreadEntry {
  kind: "thread";
  value: string;
  keywords: string[];
  status: SessionStatus;
  title: string;
  place: string;
  session: Session;
}

export interface ProjectEntry {
  kind: "project";
  value: string;
  project: Project;
}


const appearance = "appearance";

export function actionEntries(groupBy: "project" | "status", updates: UpdateState | null, agent = "Muse"): ActionEntry[] {
  const other = groupBy === "project" ? "status" : "project";
  const entries: ActionEntry[] = [
    { kind: "action", value: "New chat", icon: "square-pen", content: "New chat", keys: ["Shift", "O"], run: (o) => o.newChat() },
    { kind: "action", value: "Add project folder", icon: "folder-plus", content: "Add project", run: (o) => o.setAddProjectOpen(true) },
    { kind: "action", value: `Refresh threads from ${agent}`, icon: "refresh", content: `Refresh threads from ${agent}`, run: (o) => void o.discoverAll() },
    {
      kind: "action",
      value: `Group sidebar by ${other}`,
      icon: "layers",
      content: `Group sidebar by ${other}`,
      run: (o) => o.setGroupBy(other),
    },
    { kind: "action", value: "Toggle sidebar", icon: "panel-left", content: "Toggle sidebar", keys: ["B"], run: (o) => o.toggleSidebar() },
    { kind: "action", value: "Theme system", keywords: [appearance], icon: "monitor", content: "Use system theme", run: (o) => o.setTheme("system") },
    { kind: "action", value: "Theme light", keywords: [appearance], icon: "sun", content: "Use light theme", run: (o) => o.setTheme("light") },
    { kind: "action", value: "Theme dark", keywords: [appearance], icon: "moon", content: "Use dark theme", run: (o) => o.setTheme("dark") },
    { kind: "action", value: "Zoom in", keywords: [appearance, "bigger", "font size"], icon: "zoom-in", content: "Zoom in", keys: ["+"], run: (o) => o.zoomIn() },
    { kind: "action", value: "Zoom out", keywords: [appearance, "smaller", "font size"], icon: "zoom-out", content: "Zoom out", keys: ["-"], run: (o) => o.zoomOut() },
    { kind: "action", value: "Reset zoom", keywords: [appearance, "100%"], icon: "rotate-ccw", content: "Reset zoom", keys: ["0"], run: (o) => o.resetZoom() },
  ];
  if (updates !== null) {
    if (updates.status === "ready") {
      const version = updates.update?.version ?? "";
      entries.push({
        kind: "action",
        value: "Restart to update",
        keywords: ["update", "install", "version"],
        icon: "rotate-cw",
        content: `Restart to install Varquel ${version}`.trimEnd(),
        run: (o) => o.restartToUpdate?.(),
      });
    }
    entries.push({
      kind: "action",
      value: "Check for updates",
      keywords: ["update", "version"],
      icon: "refresh",
      content: "Check for updates",
      run: (o) => o.checkForUpdates?.(),
    });
  }
  return entries;
}

export function threadEntries(state: Pick<AppState, "sessions" | "threads" | "prefs">): ThreadEntry[] {
  const { sessions, threads, prefs } = state;
  return Object.values(sessions)
    .sort(byActivity)
    .map((session) => {
      const place = session.mode === "chat" ? "General chat" : session.cwd ? baseName(session.cwd) : "";
      const title = session.title || "Untitled thread";
      return {
        kind: "thread",
        value: `${title} ${session.sessionId}`,
        keywords: place ? [place] : [],
        // Judged as if not on screen, so the palette shows what the user has not seen yet.
        status: sessionStatus(session, {
          fold: loadedFold(threads[session.sessionId]),
          lastSeen: prefs.lastSeen[session.sessionId] ?? null,
          baseline: prefs.baseline,
          active: false,
        }),
        title,
        place,
        session,
      };
    });
}

export function projectEntries(projects: readonly Project[]): ProjectEntry[] {
  return projects.map((project) => ({ kind: "project", value: `New thread in ${project.displayName} ${project.cwd}`, project }));
}
