/** The desktop framework's page global; present only inside the shell's webview. */
export const DESKTOP_HOST_GLOBAL = "__DESKTOP_HOST__";

export function insideDesktopShell(): boolean {
  return typeof window !== "undefined" && DESKTOP_HOST_GLOBAL in window;
}
