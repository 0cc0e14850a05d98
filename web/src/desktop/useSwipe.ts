import { useSpring, type MotionValue, type SpringOptions } from "framer-motion";
import { useRef, type PointerEvent } from "react";
import { swipeDismisses, swipeSpeed, swipeSpeedWindowMs, type SwipeSample } from "./toastTones";

/** Movement before a press becomes a swipe, so clicks on the toast's buttons stay clicks. */
const slopPx = 3;

interface Gesture {
  pointerId: number;
  startX: number;
  origin: number;
  swiping: boolean;
  samples: SwipeSample[];
}

export interface Swipe {
  x: MotionValue<number>;
  handlers: {
    onPointerDown: (event: PointerEvent<HTMLElement>) => void;
    onPointerMove: (event: PointerEvent<HTMLElement>) => void;
    onPointerUp: (event: PointerEvent<HTMLElement>) => void;
    onPointerCancel: (event: PointerEvent<HTMLElement>) => void;
  };
}

/**
 * A sideways swipe on an element: it follows the pointer, and on release either calls `onSwiped`
 * (far or fast enough, see `swipeDismisses`) or springs back to where it started.
 */
export function useSwipe(enabled: boolean, spring: SpringOptions, onSwiped: () => void): Swipe {
  // Set while swiping (jump), and sprung back to 0 (set).
  const x = useSpring(0, spring);
  const gesture = useRef<Gesture | null>(null);

  const springBack = () => x.set(0);
  const end = (event: PointerEvent<HTMLElement>, cancelled: boolean) => {
    const g = gesture.current;
    if (g === null || g.pointerId !== event.pointerId) return;
    gesture.current = null;
    if (!g.swiping) return;
    if (!cancelled && swipeDismisses(event.clientX - g.startX, swipeSpeed(g.samples))) onSwiped();
    else springBack();
  };

  return {
    x,
    handlers: {
      onPointerDown: (event) => {
        if (!enabled || !event.isPrimary || event.button !== 0) return;
        gesture.current = { pointerId: event.pointerId, startX: event.clientX, origin: x.get(), swiping: false, samples: [{ t: event.timeStamp, x: event.clientX }] };
      },
      onPointerMove: (event) => {
        const g = gesture.current;
        if (g === null || g.pointerId !== event.pointerId) return;
        const offset = event.clientX - g.startX;
        if (!g.swiping) {
          if (Math.abs(offset) < slopPx) return;
          g.swiping = true;
          x.stop();
          event.currentTarget.setPointerCapture(event.pointerId);
        }
        g.samples.push({ t: event.timeStamp, x: event.clientX });
        while (g.samples.length > 2 && event.timeStamp - g.samples[1].t > swipeSpeedWindowMs) g.samples.shift();
        x.jump(g.origin + offset);
      },
      onPointerUp: (event) => end(event, false),
      onPointerCancel: (event) => end(event, true),
    },
  };
}
