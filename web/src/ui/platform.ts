/** True on macOS and iOS: the navigator's platform text, or its user agent when that is empty. */
export function detectMac(nav: Pick<Navigator, "platform" | "userAgent"> | undefined): boolean {
  if (!nav) return false;
  const text = nav.platform || nav.userAgent || "";
  return /Mac|iPhone|iPad/.test(text);
}

export const isMac: boolean = detectMac(typeof navigator === "undefined" ? undefined : navigator);

/** How shortcut hints spell the modifier key. */
export const modKeyLabel: string = isMac ? "Cmd" : "Ctrl";

/** Placement shared by tooltips, menus and popovers: keep clear of the window edges, stay attached. */
export const popoverDefaults = {
  collisionPadding: 12,
  sticky: "always",
} as const;
