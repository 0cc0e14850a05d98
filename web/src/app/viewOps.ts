// The controller's theme, zoom and sidebar operations. They only change preferences, so they are
// written here once over any preference owner; the controller's methods call them.

import { zoomSteps } from "../prefs/prefs";
import type { CodeTheme } from "../prefs/prefs";
import type { PrefsHost, Theme } from "./controllerApi";

export const MIN_ZOOM = zoomSteps[0];
export const MAX_ZOOM = zoomSteps[zoomSteps.length - 1];
const EPSILON = 1e-9;

/** Rounded to two decimals, then kept within the smallest and largest step. */
export function normalizeZoom(factor: number): number {
  const rounded = Math.round(factor * 100) / 100;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, rounded));
}

/** The first step above the zoom (a zoom between two steps moves to the upper one). */
export function zoomInFrom(zoom: number): number {
  return zoomSteps.find((step) => step > zoom + EPSILON) ?? MAX_ZOOM;
}

/** The last step below the zoom. */
export function zoomOutFrom(zoom: number): number {
  for (let i = zoomSteps.length - 1; i >= 0; i--) if (zoomSteps[i] < zoom - EPSILON) return zoomSteps[i];
  return MIN_ZOOM;
}

export function setTheme(host: PrefsHost, theme: Theme): void {
  host.setPrefs({ theme });
}

export function setCodeTheme(host: PrefsHost, codeTheme: CodeTheme): void {
  host.setPrefs({ codeTheme });
}

export function setZoom(host: PrefsHost, factor: number): void {
  host.setPrefs({ zoom: normalizeZoom(factor) });
}

export function zoomIn(host: PrefsHost): void {
  setZoom(host, zoomInFrom(host.state.prefs.zoom));
}

export function zoomOut(host: PrefsHost): void {
  setZoom(host, zoomOutFrom(host.state.prefs.zoom));
}

export function resetZoom(host: PrefsHost): void {
  setZoom(host, 1);
}

export function toggleSidebar(host: PrefsHost): void {
  host.setPrefs({ sidebarCollapsed: !host.state.prefs.sidebarCollapsed });
}
