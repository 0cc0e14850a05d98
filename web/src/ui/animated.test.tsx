import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installMatchMedia } from "../app/testing/media";
import type { MediaControl } from "../app/testing/media";
import { IconSwap } from "./IconSwap";
import { PixelField, pixelFieldDots } from "./PixelField";
import { RollingNumber, rollDirection } from "./RollingNumber";

const reduce = "(prefers-reduced-motion: reduce)";
let media: MediaControl;
let frames: Map<number, FrameRequestCallback>;

beforeEach(() => {
  media = installMatchMedia();
  frames = new Map();
  let next = 1;
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
    frames.set(next, callback);
    return next++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => frames.delete(id));
});
afterEach(() => {
  cleanup();
  media.restore();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function runFrames() {
  const pending = [...frames.entries()];
  frames.clear();
  act(() => pending.forEach(([, callback]) => callback(performance.now())));
}

/** The rolling positions as [direction, top row, bottom row]; plain characters as text. */
function positions(container: HTMLElement) {
  const chars = container.querySelector("[aria-label] > span")!;
  return [...chars.children].map((child) => {
    const direction = child.getAttribute("data-rolling");
    if (!direction) return child.textContent;
    const rows = [...child.querySelectorAll(":scope > span > span")].map((row) => row.textContent);
    return [direction, ...rows];
  });
}

describe("RollingNumber", () => {
  it.each([
    ["2 / 5", "3 / 5", "up"],
    ["10", "9", "down"],
    ["9", "10", "up"],
    ["12 left", "9 left", "down"],
    ["a", "b", "up"],
  ])("from %s to %s rolls %s", (from, to, direction) => {
    expect(rollDirection(from, to)).toBe(direction);
  });

  it("rolls only the changed characters, then shows the new text plainly after 360 ms", () => {
    vi.useFakeTimers();
    const { container, rerender } = render(<RollingNumber value="2 / 5" />);
    rerender(<RollingNumber value="3 / 5" />);
    expect(positions(container)).toEqual([["up", "2", "3"], " ", "/", " ", "5"]);
    expect(container.firstElementChild!.getAttribute("aria-label")).toBe("3 / 5");
    act(() => vi.advanceTimersByTime(360));
    expect(container.textContent).toBe("3 / 5");
    expect(container.querySelector("[data-rolling]")).toBeNull();
  });

  it('from "10" to "9" draws one position that rolls down; from "9" to "10" both roll up', () => {
    vi.useFakeTimers();
    const { container, rerender } = render(<RollingNumber value="10" />);
    rerender(<RollingNumber value="9" />);
    expect(positions(container)).toEqual([["down", "9", "1"]]);
    act(() => vi.advanceTimersByTime(400));
    rerender(<RollingNumber value="10" />);
    expect(positions(container)).toEqual([
      ["up", "9", "1"],
      ["up", "", "0"],
    ]);
  });

  it("moves the column only once the start is painted, two frames later", () => {
    const { container, rerender } = render(<RollingNumber value="1" />);
    rerender(<RollingNumber value="2" />);
    const column = () => container.querySelector<HTMLElement>("[data-rolling] > span")!;
    expect(column().style.transform).toMatch(/^translateY\(0(px)?\)$/);
    runFrames();
    expect(column().style.transform).toMatch(/^translateY\(0(px)?\)$/);
    runFrames();
    expect(column().style.transform).toBe("translateY(-1em)");
  });

  it("a change within 360 ms restarts from the interrupted value", () => {
    vi.useFakeTimers();
    const { container, rerender } = render(<RollingNumber value="1" />);
    rerender(<RollingNumber value="2" />);
    act(() => vi.advanceTimersByTime(200));
    rerender(<RollingNumber value="3" />);
    expect(positions(container)).toEqual([["up", "2", "3"]]);
    act(() => vi.advanceTimersByTime(200));
    // The first roll's timer was cancelled: the second is still rolling.
    expect(container.querySelector("[data-rolling]")).not.toBeNull();
    act(() => vi.advanceTimersByTime(160));
    expect(container.querySelector("[data-rolling]")).toBeNull();
  });
});

describe("IconSwap", () => {
  const arriving = (container: HTMLElement, value: string) => container.querySelector<HTMLElement>(`[data-icon="${value}"]`)!;

  it("animates the arriving icon in from nothing", () => {
    const { container, rerender } = render(<IconSwap value="send">S</IconSwap>);
    expect(arriving(container, "send").style.opacity).toBe("1"); // nothing animates on first render
    rerender(<IconSwap value="stop">X</IconSwap>);
    expect(Number(arriving(container, "stop").style.opacity)).toBeLessThan(0.05);
  });

  it("with reduced motion the arriving icon cuts in", () => {
    media.set(reduce, true);
    const { container, rerender } = render(<IconSwap value="send">S</IconSwap>);
    rerender(<IconSwap value="stop">X</IconSwap>);
    expect(Number(arriving(container, "stop").style.opacity)).toBe(1);
  });
});

describe("PixelField", () => {
  it("is empty at the left edge and densest at the right", () => {
    const dots = pixelFieldDots(40, 8, 0);
    const column = (x: number) => dots.filter((d) => d.x === x);
    expect(column(1).every((d) => d.opacity === 0)).toBe(true);
    expect(Math.max(...column(37).map((d) => d.opacity))).toBeGreaterThan(0.5);
    expect(dots).toHaveLength(10 * 2);
    expect(new Set(dots.map((d) => d.y))).toEqual(new Set([1, 5]));
  });

  function withCanvas() {
    const fills: number[] = [];
    const context = {
      setTransform() {},
      clearRect: () => fills.push(-1),
      fillRect: () => fills.push(1),
      globalAlpha: 1,
      fillStyle: "",
    };
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(context as unknown as CanvasRenderingContext2D);
    vi.spyOn(HTMLCanvasElement.prototype, "getBoundingClientRect").mockReturnValue({ width: 40, height: 8 } as DOMRect);
    return fills;
  }

  it("animates frame after frame, and stops when unmounted", () => {
    const fills = withCanvas();
    const { unmount } = render(<PixelField />);
    expect(frames.size).toBe(1);
    runFrames();
    runFrames();
    expect(fills.filter((f) => f === -1)).toHaveLength(2);
    expect(frames.size).toBe(1);
    unmount();
    expect(frames.size).toBe(0);
  });

  it("with reduced motion draws one still frame, and again after a theme change", async () => {
    media.set(reduce, true);
    const fills = withCanvas();
    render(<PixelField />);
    expect(frames.size).toBe(0);
    expect(fills.filter((f) => f === -1)).toHaveLength(1);
    document.documentElement.setAttribute("data-theme", "dark");
    await act(async () => {});
    expect(fills.filter((f) => f === -1)).toHaveLength(2);
    document.documentElement.removeAttribute("data-theme");
  });
});
