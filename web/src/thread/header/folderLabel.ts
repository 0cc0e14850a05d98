import { isMac } from "../../ui";

/** What the system's file manager is called where the app runs. */
export function folderLabel(platform: string | null | undefined): string {
  if (platform === "darwin" || (platform == null && isMac)) return "Reveal in Finder";
  if (platform === "win32") return "Open in File Explorer";
  return "Open folder";
}
