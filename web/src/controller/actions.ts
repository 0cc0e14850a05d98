// The controller's thread and project actions: rename, archive and undo, settle, shelves, project
// order, pins, removal and undo, refresh, opening folders, adding and cloning projects, and the
// sidebar's own preferences. Changes the user sees happen in the store first; a failure puts back
// exactly the fields the change touched (newer fields, such as a live status that arrived in the
// meantime, stay) and shows an error toast.

import { errorKind, errorMessage, TIMEOUT_MESSAGE, VarquelError } from "../api/errors";
import type { Project, Session } from "../api/types";
import { busyKeys, isBusy } from "../store/state";
import { HandoffController } from "./handoff";

export const SIDEBAR_WIDTH_MIN = 220;
export const SIDEBAR_WIDTH_MAX = 480;
export const SIDEBAR_WIDTH_DEFAULT = 284;

/** A folder the server lists for the add-project dialog. */
export interface DirectoryListing {
  directory: string;
  parent: string | null;
  separator: string;
  exists: boolean;
  entries: Array<{ name: string }>;
}

function asListing(reply: unknown): DirectoryListing {
  const r = (typeof reply === "object" && reply !== null ? reply : {}) as Record<string, unknown>;
  const entries = Array.isArray(r.entries) ? r.entries : [];
  return {
    directory: typeof r.directory === "string" ? r.directory : "",
    parent: typeof r.parent === "string" && r.parent !== "" ? r.parent : null,
    separator: r.separator === "\\" ? "\\" : "/",
    exists: r.exists === true,
    entries: entries.flatMap((e) => {
      const name = (e as { name?: unknown } | null)?.name;
      return typeof name === "string" ? [{ name }] : [];
    }),
  };
}

/** True for a clone the server keeps running after the client stopped waiting for it. */
function cloneOutlived(error: unknown): boolean {
  if (errorKind(error) === "cloneStillRunning") return true;
  return error instanceof VarquelError && error.status === 0 && error.message === TIMEOUT_MESSAGE;
}

type SessionFields = Partial<Pick<Session, "title" | "titleSource" | "archived" | "settled" | "settledAt" | "unsettledAt">>;

export abstract class ActionsController extends HandoffController {
  // =============================================================================================
  // Helpers

  private nowText(): string {
    return new Date(this.platform.now()).toISOString();
  }

  /** Sets fields of a session in the store; nothing when it is not there. */
  private patchSession(sessionId: string, fields: SessionFields): void {
    this.update((s) => {
      const current = s.sessions[sessionId];
      if (current === undefined) return s;
      return { ...s, sessions: { ...s.sessions, [sessionId]: { ...current, ...fields } } };
    });
  }

  /** The fields of a record that a change is about to overwrite, to put back on failure. */
  private static fieldsOf(session: Session, patch: SessionFields): SessionFields {
    const kept: Record<string, unknown> = {};
    for (const key of Object.keys(patch)) kept[key] = session[key];
    return kept as SessionFields;
  }

  /** The reply's session, stored when the server sent one. */
  private takeReply(reply: Session | undefined | null): void {
    if (reply && typeof reply.sessionId === "string") this.upsertSession(reply);
  }

  private isProject(cwd: string | null | undefined): cwd is string {
    return typeof cwd === "string" && this.state.projects.some((p) => p.cwd === cwd);
  }

  // =============================================================================================
  // Threads

  async rename(sessionId: string, title: string): Promise<boolean> {
    const text = title.trim();
    const session = this.state.sessions[sessionId];
    if (text === "" || session === undefined || text === session.title) return false;
    const patch: SessionFields = { title: text, titleSource: "user" };
    const kept = ActionsController.fieldsOf(session, patch);
    this.patchSession(sessionId, patch);
    try {
      this.takeReply(await this.client.updateSession(sessionId, { title: text }));
      return true;
    } catch (error) {
      this.patchSession(sessionId, kept);
      this.toast("error", "Could not rename the thread", errorMessage(error));
      return false;
    }
  }

  async archive(sessionId: string): Promise<boolean> {
    const kept = this.state.sessions[sessionId];
    if (kept === undefined) return false;
    this.update((s) => {
      const { [sessionId]: _gone, ...sessions } = s.sessions;
      return { ...s, sessions };
    });
    const route = this.state.route;
    if (route.kind === "thread" && route.sessionId === sessionId) this.navigate({ kind: "new", cwd: kept.cwd });
    try {
      await this.client.updateSession(sessionId, { archived: true });
      this.toast("info", "Thread archived", kept.title ?? undefined, { label: "Undo", run: () => void this.unarchive(kept) });
      return true;
    } catch (error) {
      // A list reload may have brought it back already; a record in the store is the newer one.
      this.update((s) =>
        s.sessions[sessionId] !== undefined ? s : { ...s, sessions: { ...s.sessions, [sessionId]: kept } },
      );
      this.toast("error", "Could not archive the thread", errorMessage(error));
      return false;
    }
  }

  async unarchive(session: Session): Promise<boolean> {
    try {
      const reply = await this.client.updateSession(session.sessionId, { archived: false });
      if (reply && typeof reply.sessionId === "string") this.upsertSession(reply);
      else {
        const current = this.state.sessions[session.sessionId];
        this.upsertSession({ ...(current ?? session), archived: false });
      }
      return true;
    } catch (error) {
      this.toast("error", "Could not restore the thread", errorMessage(error));
      return false;
    }
  }

  async setSettled(sessionId: string, settled: boolean): Promise<boolean> {
    const session = this.state.sessions[sessionId];
    if (session === undefined || (session.settled === true) === settled) return false;
    const now = this.nowText();
    const patch: SessionFields = settled
      ? { settled: true, settledAt: now, unsettledAt: null }
      : { settled: false, settledAt: null, unsettledAt: now };
    const kept = ActionsController.fieldsOf(session, patch);
    this.patchSession(sessionId, patch);
    try {
      this.takeReply(await this.client.updateSession(sessionId, { settled }));
      return true;
    } catch (error) {
      this.patchSession(sessionId, kept);
      this.toast("error", settled ? "Could not settle the thread" : "Could not bring the thread back", errorMessage(error));
      return false;
    }
  }

  toggleShelf(key: string): void {
    this.setPrefs({ openShelves: toggled(this.state.prefs.openShelves, key) });
  }

  // =============================================================================================
  // Projects

  async reorderProjects(cwd: string, target: string | null): Promise<boolean> {
    const before = this.state.projects;
    const moved = before.find((p) => p.cwd === cwd);
    if (moved === undefined || target === cwd) return false;
    const rest = before.filter((p) => p !== moved);
    const at = target === null ? -1 : rest.findIndex((p) => p.cwd === target);
    const order = [...rest];
    order.splice(at < 0 ? rest.length : at, 0, moved);
    this.update((s) => ({ ...s, projects: order }));
    try {
      await this.client.setProjectOrder(order.map((p) => p.cwd));
      return true;
    } catch (error) {
      // Only the order this call showed is undone; a list reloaded meanwhile is newer and stays.
      this.update((s) => (s.projects === order ? { ...s, projects: before } : s));
      this.toast("error", "Could not reorder the projects", errorMessage(error));
      return false;
    }
  }

  async hideProject(cwd: string): Promise<boolean> {
    const kept = this.state.projects.find((p) => p.cwd === cwd);
    if (kept === undefined) return false;
    this.update((s) => ({ ...s, projects: s.projects.filter((p) => p.cwd !== cwd) }));
    const { route, sessions } = this.state;
    if ((route.kind === "new" && route.cwd === cwd) || (route.kind === "thread" && sessions[route.sessionId]?.cwd === cwd)) {
      this.navigate({ kind: "home" });
    }
    try {
      await this.client.hideProject(cwd);
      this.toast("info", `Removed ${kept.displayName} from the sidebar`, "Its Muse threads are untouched.", {
        label: "Undo",
        run: () => void this.addProject(cwd),
      });
      return true;
    } catch (error) {
      void this.refresh().catch(() => {});
      this.toast("error", "Could not remove the project", errorMessage(error));
      return false;
    }
  }

  async refreshProject(cwd: string): Promise<boolean> {
    try {
      await this.client.discover(cwd);
      await this.refresh();
      return true;
    } catch (error) {
      this.toast("error", "Could not refresh that project", errorMessage(error));
      return false;
    }
  }

  async togglePin(cwd: string): Promise<boolean> {
    const project = this.state.projects.find((p) => p.cwd === cwd);
    if (project === undefined) return false;
    try {
      await this.client.setPinned(cwd, !project.pinned);
      await this.refresh();
      return true;
    } catch (error) {
      this.toast("error", "Could not update the project", errorMessage(error));
      return false;
    }
  }

  /** Opens a project folder in the file manager or the editor; only folders the user added are asked for. */
  async openFolder(cwd: string | null, target: "files" | "editor"): Promise<boolean> {
    const title = target === "editor" ? "Could not open VS Code" : "Could not open the folder";
    if (!this.isProject(cwd)) {
      this.toast("error", title, "That folder is not one of your projects.");
      return false;
    }
    try {
      await this.client.openFolder(cwd, target);
      return true;
    } catch (error) {
      this.toast("error", title, errorMessage(error));
      return false;
    }
  }

  // =============================================================================================
  // The sidebar's preferences

  setGroupBy(groupBy: string): void {
    this.setPrefs({ groupBy: groupBy === "status" ? "status" : "project" });
  }

  setSidebarWidth(width: number): void {
    if (!Number.isFinite(width)) return;
    this.setPrefs({ sidebarWidth: Math.round(Math.min(SIDEBAR_WIDTH_MAX, Math.max(SIDEBAR_WIDTH_MIN, width))) });
  }

  toggleProjectCollapsed(cwd: string): void {
    this.setPrefs({ collapsedProjects: toggled(this.state.prefs.collapsedProjects, cwd) });
  }

  // =============================================================================================
  // Adding projects

  setAddProjectOpen(open: boolean): void {
    this.update((s) => (s.addProjectOpen === open ? s : { ...s, addProjectOpen: open }));
  }

  async listDirectory(path: string): Promise<DirectoryListing> {
    return asListing(await this.client.listDirectory(path));
  }

  /** Shows a folder in the file manager; the server shows any folder that exists. */
  async revealPath(path: string): Promise<boolean> {
    try {
      await this.client.revealPath(path);
      return true;
    } catch (error) {
      this.toast("error", "Could not open the folder", errorMessage(error));
      return false;
    }
  }

  private warningDetail(warning: unknown): string | null {
    if (warning === undefined || warning === null || warning === "") return null;
    return `Muse could not list its threads yet: ${typeof warning === "string" ? warning : errorMessage(warning)}`;
  }

  /** After an add or clone: the lists again, the dialog closed, the project's new-thread page. */
  private async openAdded(cwd: string): Promise<void> {
    await this.refresh().catch(() => {});
    this.setAddProjectOpen(false);
    this.navigate({ kind: "new", cwd });
  }

  async addProject(path: string, options: { create?: boolean } = {}): Promise<boolean> {
    const cwd = path.trim();
    if (cwd === "" || isBusy(this.state, busyKeys.addProject)) return false;
    this.setBusy(busyKeys.addProject, true);
    try {
      const reply = await this.client.addProject(cwd, { create: options.create === true });
      await this.openAdded(reply.cwd || cwd);
      const warning = this.warningDetail(reply.warning);
      if (warning !== null) this.toast("info", "Project added", warning);
      return true;
    } catch (error) {
      this.toast("error", "Could not add that folder", errorMessage(error));
      return false;
    } finally {
      this.setBusy(busyKeys.addProject, false);
    }
  }

  async cloneProject(url: string, path: string): Promise<boolean> {
    if (isBusy(this.state, busyKeys.cloneProject)) return false;
    this.setBusy(busyKeys.cloneProject, true);
    try {
      const reply = await this.client.cloneProject(url, path);
      await this.openAdded(reply.cwd || path);
      this.toast("info", "Repository cloned", this.warningDetail(reply.warning) ?? reply.cwd);
      return true;
    } catch (error) {
      if (cloneOutlived(error)) {
        // The server goes on and announces the project when the clone is done.
        this.setAddProjectOpen(false);
        this.toast("info", "Still cloning", "The clone keeps going. The project shows up in the sidebar when it is done.");
        return false;
      }
      this.toast("error", "Could not clone the repository", errorMessage(error));
      return false;
    } finally {
      this.setBusy(busyKeys.cloneProject, false);
    }
  }

  /** The project of a folder, when the user added it. */
  projectOf(cwd: string | null | undefined): Project | undefined {
    return cwd ? this.state.projects.find((p) => p.cwd === cwd) : undefined;
  }
}

function toggled(list: readonly string[], key: string): string[] {
  return list.includes(key) ? list.filter((k) => k !== key) : [...list, key];
}
