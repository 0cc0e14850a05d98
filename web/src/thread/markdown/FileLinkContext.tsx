import { createContext, useContext } from "react";
import type { FileLink } from "../links/fileLinks";

/** How rendered Markdown reaches the workspace: resolving link targets, opening them, loading images. */
export interface FileLinkContextValue {
  resolve(target: string): FileLink | null;
  open(target: FileLink): void;
  imageUrl(source: string): string | null;
}

export const FileLinkContext = createContext<FileLinkContextValue | null>(null);

export function useFileLinks(): FileLinkContextValue | null {
  return useContext(FileLinkContext);
}
