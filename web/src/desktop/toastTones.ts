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
