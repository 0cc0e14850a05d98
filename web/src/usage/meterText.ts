// Texts and geometry of the composer's meters: share of the context window, short costs, the
// context ring's arc and label.

import { formatDuration } from "../format/format";

export function shareOfWindow(tokens: number, window: number | null | undefined): string {
  if (!window) return "";
  const p = (tokens / window) * 100;
  if (p > 0 && p < 0.1) return "<0.1%";
  return `${p.toFixed(1)}%`;
}

export function formatCostShort(amount: number, currency: string | null | undefined): string {
  const prefix = !currency || currency === "USD" ? "$" : `${currency} `;
  return `${prefix}${amount > 0 && amount < 0.01 ? amount.toFixed(4) : amount.toFixed(2)}`;
}

export function durationOrZero(ms: number | null | undefined): string {
  return typeof ms === "number" && ms > 0 ? formatDuration(ms) : "0s";
}

export const RING_RADIUS = 6;
export const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;
/** The shortest arc drawn for any use above 0, so a nearly empty window still shows a dot. */
export const RING_MIN_ARC = 1.2;

export interface RingFigure {
  fraction: number;
  label: string;
  arc: number;
}

export function ringFigure(used: number, window: number): RingFigure {
  const fraction = Math.min(1, used / window);
  const label = fraction < 0.01 ? "<1%" : `${Math.round(fraction * 100)}%`;
  const arc = fraction > 0 ? Math.max(RING_CIRCUMFERENCE * fraction, RING_MIN_ARC) : 0;
  return { fraction, label, arc };
}

export type Pressure = "blocked" | "warning" | "normal";

export function pressureOf(value: string | null | undefined): Pressure {
  return value === "blocked" || value === "warning" ? value : "normal";
}

export const pressureStroke: Readonly<Record<Pressure, string>> = {
  blocked: "stroke-danger",
  warning: "stroke-warn",
  normal: "stroke-accent-text",
};

export const pressureNote: Readonly<Record<Pressure, { text: string; className: string }>> = {
  blocked: { text: "Full. Compact the session to continue.", className: "text-danger-text" },
  warning: { text: "Filling up", className: "text-warn-text" },
  normal: { text: "Plenty of room", className: "text-muted" },
};

/** A slice's width in the context bar, in percent: never thinner than 0.6 %. */
export function sliceWidth(tokens: number, window: number | null, used: number): number {
  const whole = window || used;
  return Math.max(whole > 0 ? (tokens / whole) * 100 : 0, 0.6);
}
