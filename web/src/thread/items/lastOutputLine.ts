import { stripTerminalEscapes } from "../output/storedOutput";

/** The last non-empty line of an output, trimmed and without terminal sequences. */
export function lastOutputLine(text: string | null | undefined): string | null {
  if (!text) return null;
  const lines = stripTerminalEscapes(text)
    .split(/\r?\n|\r/)
    .map((line) => line.trim())
    .filter((line) => line !== "");
  return lines.length > 0 ? lines[lines.length - 1] : null;
}

export const failedStatuses: ReadonlySet<string> = new Set(["failed", "rejected", "cancelled", "timedOut"]);
