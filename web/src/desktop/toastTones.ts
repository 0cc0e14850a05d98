import { AlertCircle, Check, Info } from "lucide-react";
import type { LucideIcon } from "lucide-react";
import type { ToastTone } from "../store/state";

/** The badge of each tone: its icon and the badge's colours. */
export const toastTones: Readonly<Record<ToastTone, { icon: LucideIcon; badge: string; role: "alert" | "status" }>> = {
  error: { icon: AlertCircle, badge: "bg-danger-soft text-danger-text", role: "alert" },
  success: { icon: Check, badge: "bg-ok/16 text-ok-text", role: "status" },
  info: { icon: Info, badge: "bg-active text-fg", role: "status" },
};

/** A toast released after a sideways drag goes away when it moved more than 72 px or faster than 520 px/s. */
export const swipeDistancePx = 72;
export const swipeSpeedPxPerS = 520;

export function swipeDismisses(offsetX: number, velocityX: number): boolean {
  return Math.abs(offsetX) > swipeDistancePx || Math.abs(velocityX) > swipeSpeedPxPerS;
}

/** A pointer position at a moment (ms, px), as the swipe records it. */
export interface SwipeSample {
  t: number;
  x: number;
}

/** How far back the release speed looks: the last 100 ms of the gesture. */
export const swipeSpeedWindowMs = 100;

/**
 * The sideways speed (px/s) at release: the distance from the oldest sample of the last 100 ms to
 * the newest, over the time between them; 0 when they are the same moment.
 */
export function swipeSpeed(samples: readonly SwipeSample[]): number {
  const last = samples[samples.length - 1];
  if (last === undefined) return 0;
  let first = last;
  for (let i = samples.length - 2; i >= 0 && last.t - samples[i].t <= swipeSpeedWindowMs; i--) first = samples[i];
  const ms = last.t - first.t;
  return ms > 0 ? ((last.x - first.x) * 1000) / ms : 0;
}
