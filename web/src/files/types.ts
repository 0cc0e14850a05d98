// The shapes of the files panel: its per-thread record, the drafts and the server's file replies.

import type { FileDraft, FilePanel } from "../store/state";

export type FilePanelRecord = FilePanel;

export const defaultPanel: FilePanelRecord = { tabs: [], active: null, tree: true, line: null };

export type FileDraftRecord = FileDraft;

export interface ListEntry {
  kind: string;
  path: string;
  name: string;
  size: number;
}

export interface Listing {
  entries: ListEntry[];
  truncated: boolean;
}

export interface SearchHit {
  path: string;
  name: string;
}

export interface FileRecord {
  kind: string;
  path: string;
  name: string;
  size: number;
  content?: string;
  truncated: boolean;
  mtimeMs: number;
  /** The file's executable bit, when the server reports it. */
  executable?: boolean;
}

/** What a file operation gives the views: a value, or the failure's message and kind. */
export type FileResult<T> = { ok: true; value: T } | { ok: false; message: string; kind: string | null };
