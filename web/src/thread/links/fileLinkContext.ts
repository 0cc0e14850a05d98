import type { FileLinkContextValue } from "../markdown/FileLinkContext";
import { resolveFileLink, type FileLink } from "./fileLinks";

export interface WorkspaceLinkOptions {
  /** The workspace root: the thread's project folder. */
  cwd: string;
  /** The workspace-relative folder relative targets start from (a Markdown file's folder). */
  baseDir?: string;
  open(target: FileLink): void;
  /** The server's raw address of a workspace file. */
  rawUrl(cwd: string, path: string): string;
}

/** The file-link context of Markdown rendered for one workspace. */
export function workspaceFileLinks({ cwd, baseDir = "", open, rawUrl }: WorkspaceLinkOptions): FileLinkContextValue {
  return {
    resolve: (target) => {
      const link = resolveFileLink(target, cwd, baseDir);
      return link !== null && link.path !== "" ? link : null;
    },
    open,
    imageUrl: (source) => {
      const link = resolveFileLink(source, cwd, baseDir);
      return link !== null && link.path !== "" ? rawUrl(cwd, link.path) : null;
    },
  };
}
