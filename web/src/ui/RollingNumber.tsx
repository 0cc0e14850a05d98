import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { classNames } from "./classNames";

type Direction = "up" | "down";

interface Roll {
  from: string;
  to: string;
  direction: Direction;
  released: boolean;
}

const leadingInteger = /^\d+/;

/** "down" when both texts start with an integer and the new one is smaller, else "up". */
export function rollDirection(from: string, to: string): Direction {
  const a = leadingInteger.exec(from);
  const b = leadingInteger.exec(to);
  if (a && b && Number(b[0]) < Number(a[0])) return "down";
  return "up";
}

const ROLL_MS = 360;

/** Shows a text value; when it changes, the changed characters roll to their new glyphs. */
export function RollingNumber({ value, className }: { value: string; className?: string }) {
  const [roll, setRoll] = useState<Roll | null>(null);
  const shown = useRef(value);
  const pending = useRef<{ frames: number[]; timer: ReturnType<typeof setTimeout> | null }>({ frames: [], timer: null });

  // A layout effect, so the new text never paints unrolled before its roll starts.
  useLayoutEffect(() => {
    const previous = shown.current;
    if (previous === value) return;
    shown.current = value;
    const slot = pending.current;
    slot.frames.forEach((id) => cancelAnimationFrame(id));
    if (slot.timer) clearTimeout(slot.timer);
    setRoll({ from: previous, to: value, direction: rollDirection(previous, value), released: false });
    const first = requestAnimationFrame(() => {
      const second = requestAnimationFrame(() => setRoll((current) => (current ? { ...current, released: true } : current)));
      slot.frames = [second];
    });
    slot.frames = [first];
    slot.timer = setTimeout(() => {
      slot.timer = null;
      setRoll(null);
    }, ROLL_MS);
  }, [value]);

  useEffect(() => {
    const slot = pending.current;
    return () => {
      slot.frames.forEach((id) => cancelAnimationFrame(id));
      if (slot.timer) clearTimeout(slot.timer);
    };
  }, []);

  return (
    <span aria-label={value} className={classNames("inline-flex tabular-nums", className)}>
      {roll && roll.to === value ? <RollingChars roll={roll} /> : <span aria-hidden className="whitespace-pre">{value}</span>}
    </span>
  );
}

function RollingChars({ roll }: { roll: Roll }) {
  const { from, to, direction, released } = roll;
  return (
    <span aria-hidden className="inline-flex whitespace-pre">
      {Array.from(to).map((char, index) => {
        const old = from[index] ?? "";
        if (old === char) return <span key={index}>{char}</span>;
        const rows = direction === "up" ? [old, char] : [char, old];
        const startAt = direction === "up" ? "0" : "-1em";
        const endAt = direction === "up" ? "-1em" : "0";
        return (
          <span key={index} data-rolling={direction} className="inline-block h-[1em] overflow-hidden align-[-0.05em]">
            <span
              className="flex flex-col"
              style={{
                transform: `translateY(${released ? endAt : startAt})`,
                transition: released ? "transform 320ms cubic-bezier(0.4, 0, 0.2, 1)" : "none",
              }}
            >
              <span className="h-[1em] leading-[1em]">{rows[0]}</span>
              <span className="h-[1em] leading-[1em]">{rows[1]}</span>
            </span>
          </span>
        );
      })}
    </span>
  );
}
