import { useEffect, useRef } from "react";
import { classNames } from "./classNames";
import { prefersReducedMotion } from "./motion";

const PITCH = 4;
const DOT = 2;

export function pixelHash(x: number, y: number, z = 0): number {
  const value = Math.sin(127.1 * x + 311.7 * y + 74.7 * z) * 43758.5453;
  return value - Math.floor(value);
}

export interface PixelDot {
  x: number;
  y: number;
  opacity: number;
}

/** The dots of one frame at time t (seconds) for a box of width by height CSS pixels. */
export function pixelFieldDots(width: number, height: number, t: number): PixelDot[] {
  const columns = Math.floor(width / PITCH);
  const rows = Math.floor(height / PITCH);
  const top = Math.floor((height - PITCH * rows) / 2);
  const dots: PixelDot[] = [];
  for (let i = 0; i < columns; i++) {
    const n = columns === 1 ? 1 : i / (columns - 1);
    const p = 0.12 + 0.88 * Math.pow(n, 1.5);
    const a = 0.5 + 0.5 * Math.sin(8 * n - 1.33 * t);
    const e = Math.min(1, 0.05 + p * (0.45 + 0.55 * a));
    const f = n * n * (3 - 2 * n);
    for (let j = 0; j < rows; j++) {
      const v = pixelHash(i, j);
      const s = Math.floor((t * (5 + 7 * v)) / 3 + 50 * v);
      const lit = pixelHash(i, j, s) < e;
      const opacity = lit ? f * (0.35 + 0.65 * p) : f * (0.06 + 0.08 * p);
      dots.push({ x: PITCH * i + 1, y: top + PITCH * j + 1, opacity });
    }
  }
  return dots;
}

/** A canvas of flickering dots, sparse at the left and dense at the right, in the element's text colour. */
export function PixelField({ className }: { className?: string }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    const context = canvas?.getContext("2d");
    if (!canvas || !context) return;
    const reduced = prefersReducedMotion();
    let width = 0;
    let height = 0;
    let colour = "";
    let frame = 0;
    let start: number | null = null;

    const measure = () => {
      const box = canvas.getBoundingClientRect();
      const ratio = window.devicePixelRatio || 1;
      width = box.width;
      height = box.height;
      canvas.width = Math.max(1, Math.round(width * ratio));
      canvas.height = Math.max(1, Math.round(height * ratio));
      context.setTransform(ratio, 0, 0, ratio, 0, 0);
      colour = getComputedStyle(canvas).color;
    };
    const draw = (t: number) => {
      context.clearRect(0, 0, width, height);
      context.fillStyle = colour;
      for (const dot of pixelFieldDots(width, height, t)) {
        context.globalAlpha = dot.opacity;
        context.fillRect(dot.x, dot.y, DOT, DOT);
      }
      context.globalAlpha = 1;
    };
    const tick = (now: number) => {
      if (start === null) start = now;
      draw((now - start) / 1000);
      frame = requestAnimationFrame(tick);
    };
    const redrawStill = () => {
      if (reduced) draw(0);
    };

    measure();
    if (reduced) draw(0);
    else frame = requestAnimationFrame(tick);

    const resize = typeof ResizeObserver === "function" ? new ResizeObserver(() => { measure(); redrawStill(); }) : null;
    resize?.observe(canvas);
    const themeWatch = new MutationObserver(() => {
      colour = getComputedStyle(canvas).color;
      redrawStill();
    });
    themeWatch.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });

    return () => {
      if (frame) cancelAnimationFrame(frame);
      resize?.disconnect();
      themeWatch.disconnect();
    };
  }, []);

  return <canvas ref={canvasRef} aria-hidden className={classNames("pointer-events-none block size-full", className)} />;
}
