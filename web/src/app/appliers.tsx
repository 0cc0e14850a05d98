// Small views that render nothing and keep the document in step with the preferences.

import { useEffect } from "react";
import { useStore } from "../store/react";
import { useAppController as useController } from "./useAppController";
import { insideDesktopShell } from "./desktop";

const darkQuery = "(prefers-color-scheme: dark)";
export const narrowQuery = "(max-width: 767px)";

/** Sets data-code-theme and data-theme on the root element; "system" follows the OS scheme live. */
export function ThemeApplier() {
  const theme = useStore((s) => s.prefs.theme);
  const codeTheme = useStore((s) => s.prefs.codeTheme);

  useEffect(() => {
    document.documentElement.setAttribute("data-code-theme", codeTheme);
  }, [codeTheme]);

  useEffect(() => {
    const root = document.documentElement;
    if (theme !== "system") {
      root.setAttribute("data-theme", theme);
      return;
    }
    const query = window.matchMedia(darkQuery);
    const apply = () => root.setAttribute("data-theme", query.matches ? "dark" : "light");
    apply();
    query.addEventListener("change", apply);
    return () => query.removeEventListener("change", apply);
  }, [theme]);

  return null;
}

function supportsCssZoom(): boolean {
  return typeof CSS !== "undefined" && typeof CSS.supports === "function" && CSS.supports("zoom", "1");
}

/** The zoom: the webview's own inside the shell, else CSS zoom, else the root font size. */
export function applyZoom(factor: number): void {
  const style = document.documentElement.style;
  if (insideDesktopShell()) {
    if (supportsCssZoom()) style.setProperty("zoom", "");
    style.fontSize = "";
    window.dispatchEvent(new CustomEvent("varquel-zoom", { detail: factor }));
  } else if (supportsCssZoom()) {
    style.setProperty("zoom", factor === 1 ? "" : String(factor));
    style.fontSize = "";
  } else {
    style.fontSize = factor === 1 ? "" : `${Math.round(16 * factor * 100) / 100}px`;
  }
}

export function ZoomApplier() {
  const zoom = useStore((s) => s.prefs.zoom);
  useEffect(() => applyZoom(zoom), [zoom]);
  return null;
}

/** On narrow windows the sidebar closes on mount, on every route change and when the window narrows. */
export function NarrowCollapse() {
  const controller = useController();
  const route = useStore((s) => s.route);

  useEffect(() => {
    const query = window.matchMedia(narrowQuery);
    const collapse = () => {
      if (query.matches && !controller.state.prefs.sidebarCollapsed) controller.setPrefs({ sidebarCollapsed: true });
    };
    collapse();
    query.addEventListener("change", collapse);
    return () => query.removeEventListener("change", collapse);
  }, [controller, route]);

  return null;
}
