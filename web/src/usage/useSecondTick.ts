import { useEffect, useRef, useState } from "react";

export const TICK_MS = 1000;

/** compute's value, recomputed at once when enabled turns on and then every second; null while disabled. */
export function useSecondTick<T>(compute: () => T, enabled: boolean): T | null {
  const latest = useRef(compute);
  latest.current = compute;
  const [value, setValue] = useState<T | null>(null);
  useEffect(() => {
    if (!enabled) {
      setValue(null);
      return;
    }
    setValue(() => latest.current());
    const handle = setInterval(() => setValue(() => latest.current()), TICK_MS);
    return () => clearInterval(handle);
  }, [enabled]);
  return enabled ? value : null;
}
