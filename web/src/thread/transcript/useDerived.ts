import { useRef } from "react";

/** Memoised on one input by identity, like useMemo but with the previous result at hand. */
export function useDerived<I, O>(input: I, derive: (input: I, previous: O | null) => O): O {
  const memo = useRef<{ input: I; output: O } | null>(null);
  if (memo.current === null || memo.current.input !== input) {
    memo.current = { input, output: derive(input, memo.current?.output ?? null) };
  }
  return memo.current.output;
}
