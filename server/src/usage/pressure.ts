// How full a context window is, in the words the client's meter reads: "blocked" once the window
// is used up, "warning" from four fifths on, else "normal". Without a window size, "normal".
export type ContextPressure = "normal" | "warning" | "blocked";

export function contextPressure(usedTokens: number, windowTokens: number | undefined): ContextPressure {
  if (windowTokens === undefined || !(windowTokens > 0)) return "normal";
  if (usedTokens >= windowTokens) return "blocked";
  return usedTokens >= windowTokens * 0.8 ? "warning" : "normal";
}
