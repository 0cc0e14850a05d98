// Short display texts for times, durations, rates, counts and paths. None keeps state or throws.

/** Round half up: x.5 goes to the next integer up. */
function roundHalfUp(n: number): number {
  return Math.floor(n + 0.5);
}

/** One digit after the point, with a trailing ".0" removed. */
function oneDecimalTrimmed(n: number): string {
  const text = n.toFixed(1);
  return text.endsWith(".0") ? text.slice(0, -2) : text;
}

/** The largest distance from the epoch, in milliseconds, that a date can hold. */
const MAX_TIME = 8.64e15;

function parseTime(value: number | string | null | undefined): number | null {
  // A time outside what a date can hold (a tool reporting nanoseconds) shows as no time.
  if (typeof value === "number") return Number.isFinite(value) && Math.abs(value) <= MAX_TIME ? value : null;
  if (typeof value !== "string" || value === "") return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

export function formatRelativeTime(timestamp: number | string | null | undefined, now: number = Date.now()): string {
  const time = parseTime(timestamp);
  if (time === null) return "";
  const s = Math.max(0, (now - time) / 1000);
  if (s < 45) return "now";
  const m = roundHalfUp(s / 60);
  if (m < 60) return `${m}m`;
  const h = roundHalfUp(m / 60);
  if (h < 24) return `${h}h`;
  const d = roundHalfUp(h / 24);
  if (d < 7) return `${d}d`;
  const w = roundHalfUp(d / 7);
  if (w < 5) return `${w}w`;
  return formatter("day", { month: "short", day: "numeric" }).format(new Date(time));
}

export function formatDuration(ms: number | null | undefined): string {
  if (typeof ms !== "number" || !Number.isFinite(ms)) return "";
  const r = Math.max(0, roundHalfUp(ms));
  if (r < 1000) return `${r}ms`;
  const s = roundHalfUp(ms / 1000);
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  const restS = s % 60;
  if (m < 60) return restS === 0 ? `${m}m` : `${m}m ${restS}s`;
  const h = Math.floor(m / 60);
  const restM = m % 60;
  return restM === 0 ? `${h}h` : `${h}h ${restM}m`;
}

// Building a locale formatter costs far more than using one, and a long transcript formats a time
// for every turn: each shape is made once.
const formatters = new Map<string, Intl.DateTimeFormat>();
function formatter(key: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  let made = formatters.get(key);
  if (made === undefined) formatters.set(key, (made = new Intl.DateTimeFormat(undefined, options)));
  return made;
}

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

export function formatClockTime(value: number | string | null | undefined, now: number = Date.now()): string {
  const time = parseTime(value);
  if (time === null) return "";
  const date = new Date(time);
  const today = new Date(now);
  const clock = formatter("clock", { hour: "numeric", minute: "2-digit" }).format(date);
  if (sameLocalDay(date, today)) return clock;
  const day =
    date.getFullYear() !== today.getFullYear()
      ? formatter("day-year", { month: "short", day: "numeric", year: "numeric" }).format(date)
      : formatter("day", { month: "short", day: "numeric" }).format(date);
  return `${day}, ${clock}`;
}

export function formatDateTime(value: number | string | null | undefined): string {
  const time = parseTime(value);
  if (time === null) return "";
  return formatter("date-time", { dateStyle: "medium", timeStyle: "medium" }).format(new Date(time));
}

export function formatTokenRate(tokensPerSecond: number): string {
  if (!Number.isFinite(tokensPerSecond)) return "0 tok/s";
  const text = tokensPerSecond < 10 ? tokensPerSecond.toFixed(1) : String(roundHalfUp(tokensPerSecond));
  return `${text} tok/s`;
}

export function formatTokenRateShort(tokensPerSecond: number): string {
  if (!Number.isFinite(tokensPerSecond)) return "0 tok/s";
  const text = tokensPerSecond < 100 ? oneDecimalTrimmed(tokensPerSecond) : String(roundHalfUp(tokensPerSecond));
  return `${text} tok/s`;
}

export function formatElapsed(ms: number): string {
  const s = Number.isFinite(ms) ? Math.max(0, Math.floor(ms / 1000)) : 0;
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  if (m < 60) return `${m}m`;
  return `${Math.floor(m / 60)}h ${m % 60}m`;
}

function compactUnit(value: number, unit: string): string {
  return (value < 10 ? oneDecimalTrimmed(value) : String(roundHalfUp(value))) + unit;
}

export function formatCompactNumber(n: number | null | undefined): string {
  if (typeof n !== "number" || !Number.isFinite(n)) return "0";
  if (n < 1000) return String(roundHalfUp(n));
  if (n < 1_000_000) return compactUnit(n / 1000, "k");
  return compactUnit(n / 1_000_000, "M");
}

export function formatThousands(n: number | null | undefined): string {
  if (typeof n !== "number" || !Number.isFinite(n)) return "0";
  const r = roundHalfUp(n);
  const digits = String(Math.abs(r)).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
  return r < 0 ? `-${digits}` : digits;
}

export function formatShortThousands(n: number | null | undefined): string {
  if (typeof n !== "number" || !Number.isFinite(n)) return "0";
  if (n >= 1000 && n < 100_000) return `${oneDecimalTrimmed(n / 1000)}k`;
  return formatCompactNumber(n);
}

/** A count with its noun in the form the count asks for: "1 call", "2 calls", "0 calls". */
export function countOf(n: number, singular: string, plural = `${singular}s`): string {
  return `${n} ${n === 1 ? singular : plural}`;
}

export function baseName(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, "");
  const pieces = trimmed.split(/[\\/]/);
  const last = pieces[pieces.length - 1];
  return last !== "" ? last : trimmed.trim();
}

export function ellipsizePath(path: string, max = 48): string {
  if (path.length <= max) return path;
  const sep = path.includes("\\") ? "\\" : "/";
  const pieces = path.split(/[\\/]/);
  if (pieces.length < 2) return path;
  let tail = pieces[pieces.length - 1];
  let end = pieces.length - 1; // pieces[1 .. end-1] remain in front of the tail, after the first
  while (end - 1 > 0) {
    const candidate = pieces[end - 1] + sep + tail;
    if (candidate.length + 4 > max) break;
    tail = candidate;
    end -= 1;
  }
  return `${pieces[0]}${sep}...${sep}${tail}`;
}

export function humanizeIdentifier(identifier: string): string {
  const spaced = identifier
    .replace(/([a-z0-9])([A-Z])/g, "$1 $2")
    .replace(/[_\-./]+/g, " ")
    .trim()
    .toLowerCase();
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}
