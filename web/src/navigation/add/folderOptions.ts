// What the folder step offers for a typed path and the folder listed for it.

import type { DirectoryListing } from "../../controller/actions";
import { splitPath, withSeparator } from "../paths";

export type FolderOption = { kind: "up"; path: string } | { kind: "folder"; name: string };

export interface FolderTarget {
  path: string;
  exists: boolean;
}

export function folderOptions(listing: DirectoryListing | null, text: string): FolderOption[] {
  if (listing === null) return [];
  const { leaf } = splitPath(text);
  const prefix = leaf.toLowerCase();
  const options: FolderOption[] = [];
  if (leaf === "" && listing.parent) options.push({ kind: "up", path: withSeparator(listing.parent, listing.separator) });
  for (const { name } of listing.entries) {
    if (name.startsWith(".") && !leaf.startsWith(".")) continue;
    if (name.toLowerCase().startsWith(prefix)) options.push({ kind: "folder", name });
  }
  return options;
}

export function folderTarget(listing: DirectoryListing | null, text: string, windows: boolean): FolderTarget | null {
  if (listing === null) return null;
  const { leaf } = splitPath(text);
  if (leaf === "") return { path: listing.directory, exists: listing.exists };
  const match = listing.entries.find((e) => (windows ? e.name.toLowerCase() === leaf.toLowerCase() : e.name === leaf));
  return { path: withSeparator(listing.directory, listing.separator) + (match?.name ?? leaf), exists: match !== undefined };
}

/** The text after choosing an option: the way up's path, or the typed directory, the name and the separator. */
export function chosenText(option: FolderOption, text: string): string {
  if (option.kind === "up") return option.path;
  const { directory, separator } = splitPath(text);
  return directory + option.name + separator;
}
