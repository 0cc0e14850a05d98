// The files panel's operations: the per-thread panel record (tabs, active file, marked line),
// drafts of edited files (kept in browser storage until saved or discarded), saving with the
// conflict check, the expanded folders of the tree, and the server's file calls.

import type { ApiClient } from "../api/client";
import { errorKind, errorMessage } from "../api/errors";
import { sanitizeDrafts } from "../files/fileKinds";
import { defaultPanel, type FileDraftRecord, type FilePanelRecord, type FileRecord, type FileResult, type Listing, type SearchHit } from "../files/types";
import type { Platform } from "../store/platform";
import type { AppState } from "../store/state";
import { resolveFileLink, type LineRange } from "../thread/links/fileLinks";
import { AgentRunsController } from "./agentRuns";
import { fileKey } from "./liveEvents";

export const FILES_WIDTH_MIN = 320;
export const FILES_WIDTH_MAX = 1200;
export const FILES_WIDTH_DEFAULT = 480;

export const CONFLICT_TITLE = "This file changed on disk";
export const CONFLICT_DETAIL = "Something else saved it since you opened it. Reload to see that change, or overwrite it with yours.";

export function panelOf(state: AppState, sessionId: string): FilePanelRecord {
  return state.filePanels[sessionId] ?? defaultPanel;
}

export function draftOf(state: AppState, key: string): FileDraftRecord | null {
  return state.fileDrafts[key] ?? null;
}

export function treeFolderKey(root: string, folder: string): string {
  return fileKey(root, folder);
}

function failed<T>(e: unknown): FileResult<T> {
  return { ok: false, message: errorMessage(e), kind: errorKind(e) };
}

export abstract class FilesController extends AgentRunsController {
  constructor(client: ApiClient, platform?: Platform) {
    super(client, platform);
    const kept = sanitizeDrafts(this.platform.loadFileDrafts?.());
    if (Object.keys(kept).length > 0) this.store.set((s) => ({ ...s, fileDrafts: kept }));
  }

  override start(): () => void {
    const stop = super.start();
    const unguard = this.platform.guardUnload?.(() => Object.keys(this.state.fileDrafts).length > 0);
    return () => {
      unguard?.();
      stop();
    };
  }

  setFilesWidth(px: number): void {
    const width = Math.round(Math.min(FILES_WIDTH_MAX, Math.max(FILES_WIDTH_MIN, px)));
    if (Number.isFinite(width)) this.setPrefs({ filesWidth: width });
  }

  patchPanel(sessionId: string, change: (panel: FilePanelRecord) => FilePanelRecord): void {
    this.update((s) => {
      const before = panelOf(s, sessionId);
      const after = change(before);
      return after === before ? s : { ...s, filePanels: { ...s.filePanels, [sessionId]: after } };
    });
  }

  openFile(sessionId: string, target: string, line?: LineRange | null): boolean {
    const cwd = this.state.sessions[sessionId]?.cwd;
    if (!cwd) return false;
    const link = resolveFileLink(target, cwd);
    if (link === null || link.path === "") return false;
    const mark = line ?? link.line;
    this.patchPanel(sessionId, (p) => ({
      tabs: p.tabs.includes(link.path) ? p.tabs : [...p.tabs, link.path],
      active: link.path,
      tree: false,
      line: mark,
    }));
    if (!this.state.prefs.filesOpen) this.setPrefs({ filesOpen: true });
    return true;
  }

  showFileTree(sessionId: string, show: boolean): void {
    this.patchPanel(sessionId, (p) => {
      const tree = show || p.active === null;
      return p.tree === tree ? p : { ...p, tree };
    });
  }

  activateFile(sessionId: string, path: string): void {
    this.patchPanel(sessionId, (p) => (p.tabs.includes(path) ? { ...p, active: path, tree: false, line: null } : p));
  }

  closeFile(sessionId: string, path: string): void {
    const cwd = this.state.sessions[sessionId]?.cwd;
    // A tab with a draft closes only once the user agreed to discard it, so the draft goes with it,
    // also when another thread of the project shows the same file.
    if (cwd) this.setFileDraft(cwd, path, null);
    this.patchPanel(sessionId, (p) => {
      const at = p.tabs.indexOf(path);
      if (at < 0) return p;
      const tabs = p.tabs.filter((t) => t !== path);
      if (p.active !== path) return { ...p, tabs };
      const active = tabs.length === 0 ? null : tabs[Math.max(0, at - 1)];
      return { tabs, active, tree: active === null ? true : p.tree, line: null };
    });
  }

  setFileDraft(root: string, path: string, content: string | null, baseMtimeMs?: number | null): void {
    const key = fileKey(root, path);
    this.update((s) => {
      const drafts = { ...s.fileDrafts };
      if (content === null) {
        if (!(key in drafts)) return s;
        delete drafts[key];
      } else {
        const before = draftOf(s, key);
        drafts[key] = { content, baseMtimeMs: before ? before.baseMtimeMs : (baseMtimeMs ?? null) } satisfies FileDraftRecord;
      }
      return { ...s, fileDrafts: drafts };
    });
    this.keepDrafts();
  }

  private keepDrafts(): void {
    this.platform.saveFileDrafts?.(this.state.fileDrafts);
  }

  bumpFileVersion(root: string, path: string): void {
    const key = fileKey(root, path);
    this.update((s) => ({ ...s, fileVersions: { ...s.fileVersions, [key]: (s.fileVersions[key] ?? 0) + 1 } }));
  }

  async saveFile(root: string, path: string, force = false): Promise<number | null> {
    const key = fileKey(root, path);
    const busy = `save:${key}`;
    const draft = draftOf(this.state, key);
    if (draft === null || this.state.busy[busy]) return null;
    this.setBusy(busy, true);
    try {
      const reply = (await this.client.writeFile(root, path, draft.content, force ? null : draft.baseMtimeMs)) as { mtimeMs?: unknown };
      const mtimeMs = typeof reply?.mtimeMs === "number" ? reply.mtimeMs : null;
      // One change: the saved text becomes what the viewer shows (until its new read arrives), the
      // draft goes or, when the user typed on during the save, stays based on the version just
      // saved, and the version moves so the viewer reads the file again.
      this.update((s) => {
        const drafts = { ...s.fileDrafts };
        const now = drafts[key];
        if (now !== undefined) {
          if (now.content === draft.content) delete drafts[key];
          else drafts[key] = { content: now.content, baseMtimeMs: mtimeMs };
        }
        return {
          ...s,
          fileDrafts: drafts,
          fileSaves: { ...s.fileSaves, [key]: { content: draft.content, mtimeMs } },
          fileVersions: { ...s.fileVersions, [key]: (s.fileVersions[key] ?? 0) + 1 },
        };
      });
      this.keepDrafts();
      return mtimeMs;
    } catch (e) {
      if (errorKind(e) === "fileChanged") {
        this.toast("error", CONFLICT_TITLE, CONFLICT_DETAIL, { label: "Overwrite", run: () => void this.saveFile(root, path, true) });
      } else {
        this.toast("error", "Could not save the file", errorMessage(e));
      }
      return null;
    } finally {
      this.setBusy(busy, false);
    }
  }

  toggleTreeFolder(root: string, folder: string): void {
    const key = treeFolderKey(root, folder);
    this.update((s) => {
      const open = { ...s.fileTreeOpen };
      if (open[key]) delete open[key];
      else open[key] = true;
      return { ...s, fileTreeOpen: open };
    });
  }

  async listFiles(root: string, folder: string): Promise<FileResult<Listing>> {
    try {
      const reply = (await this.client.listFiles(root, folder)) as Partial<Listing> | null;
      return { ok: true, value: { entries: Array.isArray(reply?.entries) ? reply.entries : [], truncated: reply?.truncated === true } };
    } catch (e) {
      return failed(e);
    }
  }

  async readFile(root: string, path: string): Promise<FileResult<FileRecord>> {
    try {
      return { ok: true, value: (await this.client.readFile(root, path)) as FileRecord };
    } catch (e) {
      return failed(e);
    }
  }

  async searchFiles(root: string, q: string): Promise<FileResult<SearchHit[]>> {
    try {
      return { ok: true, value: (await this.client.searchFiles(root, q)) as SearchHit[] };
    } catch (e) {
      return failed(e);
    }
  }

  fileUrl(root: string, path: string): string {
    return this.client.fileUrl(root, path);
  }

  async openFileExternally(root: string, path: string): Promise<boolean> {
    try {
      await this.client.openFileExternally(root, path);
      return true;
    } catch (e) {
      this.toast("error", "Could not open the file", errorMessage(e));
      return false;
    }
  }
}
