import { detectMac } from "../ui/platform";

/** The label of the entry that shows a folder in the system's file manager. */
export function FolderLabel(nav: Pick<Navigator, "platform" | "userAgent"> | undefined = globalThis.navigator): string {
  if (detectMac(nav)) return "Reveal in Finder";
  const text = nav?.platform || nav?.userAgent || "";
  return text.includes("Win") ? "Open in File Explorer" : "Open folder";
}
