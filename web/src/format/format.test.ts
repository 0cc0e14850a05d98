// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  baseName,
  ellipsizePath,
  formatClockTime,
  formatCompactNumber,
  formatDateTime,
  formatDuration,
  formatElapsed,
  formatRelativeTime,
  formatShortThousands,
  formatThousands,
  formatTokenRate,
  formatTokenRateShort,
  humanizeIdentifier,
} from "./format";

const NOW = Date.parse("2026-03-20T12:00:00.000Z");
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const S = 1000;
const MIN = 60 * S;
const H = 60 * MIN;
const D = 24 * H;

describe("formatRelativeTime", () => {
  it.each([
    [44 * S, "now"],
    [45 * S, "1m"],
    [89 * S, "1m"],
    [90 * S, "2m"],
    [59 * MIN + 30 * S, "1h"],
    [89 * MIN, "1h"],
    [90 * MIN, "2h"],
    [23 * H + 30 * MIN, "1d"],
    [35 * H, "1d"],
    [36 * H, "2d"],
    [6 * D + 12 * H, "1w"],
    [10 * D, "1w"],
    [11 * D, "2w"],
    [31 * D, "4w"],
    [-5 * MIN, "now"],
  ])("%i ms ago reads %s", (ms, text) => {
    expect(formatRelativeTime(ago(ms), NOW)).toBe(text);
  });

  it("beyond four weeks gives the short date without year", () => {
    const t = ago(32 * D);
    expect(formatRelativeTime(t, NOW)).toBe(new Date(t).toLocaleDateString(undefined, { month: "short", day: "numeric" }));
    expect(formatRelativeTime(t, NOW)).not.toMatch(/2026/);
  });

  it.each([["not a date"], [""], [null], [undefined], [1e17], [Number.NaN]])("%j gives the empty text", (value) => {
    expect(formatRelativeTime(value as string, NOW)).toBe("");
  });

  it("takes a time in milliseconds as well as a time text", () => {
    expect(formatRelativeTime(NOW - 2 * H, NOW)).toBe("2h");
  });
});

describe("durations", () => {
  it.each([
    [999.4, "999ms"],
    [999.6, "1s"],
    [1500, "2s"],
    [59_499, "59s"],
    [59_500, "1m"],
    [61_000, "1m 1s"],
    [3_599_000, "59m 59s"],
    [3_600_000, "1h"],
    [5_459_000, "1h 30m"],
    [-20, "0ms"],
    [Number.NaN, ""],
    [undefined, ""],
  ])("formatDuration(%s) = %j", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });

  it.each([
    [59_999, "59s"],
    [60_000, "1m"],
    [3_599_999, "59m"],
    [3_600_000, "1h 0m"],
    [5_459_000, "1h 30m"],
    [-5, "0s"],
  ])("formatElapsed(%i) = %s", (ms, text) => {
    expect(formatElapsed(ms)).toBe(text);
  });
});

describe("counts and rates", () => {
  it.each([
    [999.6, "1000"],
    [1000, "1k"],
    [1234, "1.2k"],
    [9949, "9.9k"],
    [9960, "10k"],
    [15_600, "16k"],
    [999_999, "1000k"],
    [2_500_000, "2.5M"],
    [12_345_678, "12M"],
    [-2500, "-2500"],
    [undefined, "0"],
    [Number.POSITIVE_INFINITY, "0"],
  ])("formatCompactNumber(%s) = %s", (n, text) => {
    expect(formatCompactNumber(n)).toBe(text);
  });

  it.each([
    [12_345, "12.3k"],
    [20_000, "20k"],
    [99_960, "100k"],
    [150_000, "150k"],
    [999, "999"],
    [undefined, "0"],
  ])("formatShortThousands(%s) = %s", (n, text) => {
    expect(formatShortThousands(n)).toBe(text);
  });

  it.each([
    [1_234_567.4, "1,234,567"],
    [-1234, "-1,234"],
    [999, "999"],
    [1000, "1,000"],
    [Number.NaN, "0"],
  ])("formatThousands(%s) = %s", (n, text) => {
    expect(formatThousands(n)).toBe(text);
  });

  it.each([
    [4, "4.0 tok/s"],
    [9.96, "10.0 tok/s"],
    [12.6, "13 tok/s"],
  ])("formatTokenRate(%s) = %s", (n, text) => {
    expect(formatTokenRate(n)).toBe(text);
  });

  it.each([
    [42, "42 tok/s"],
    [42.26, "42.3 tok/s"],
    [99.96, "100 tok/s"],
    [250.4, "250 tok/s"],
  ])("formatTokenRateShort(%s) = %s", (n, text) => {
    expect(formatTokenRateShort(n)).toBe(text);
  });
});

describe("clock and date times", () => {
  const local = (y: number, mo: number, d: number, h: number, mi: number) => new Date(y, mo, d, h, mi).getTime();
  const now = local(2026, 2, 20, 15, 0);
  const clock = (t: number) => new Date(t).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });

  it("today shows only the time of day", () => {
    const t = local(2026, 2, 20, 9, 5);
    expect(formatClockTime(t, now)).toBe(clock(t));
  });

  it("yesterday adds the short date; last year adds the year", () => {
    const y = local(2026, 2, 19, 23, 59);
    expect(formatClockTime(new Date(y).toISOString(), now)).toBe(
      `${new Date(y).toLocaleDateString(undefined, { month: "short", day: "numeric" })}, ${clock(y)}`,
    );
    const old = local(2025, 11, 31, 8, 0);
    expect(formatClockTime(old, now)).toContain("2025");
    expect(formatClockTime(y, now)).not.toContain("2026");
  });

  it("invalid times give the empty text", () => {
    expect(formatClockTime("nope", now)).toBe("");
    expect(formatDateTime("nope")).toBe("");
    expect(formatDateTime(now)).toBe(new Date(now).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "medium" }));
  });
});

describe("paths and identifiers", () => {
  it.each([
    ["C:\\Users\\dev\\", "dev"],
    ["C:\\", "C:"],
    ["/", ""],
    ["/home/dev/project", "project"],
    ["src/a.ts", "a.ts"],
    ["plain", "plain"],
  ])("baseName(%j) = %j", (path, name) => {
    expect(baseName(path)).toBe(name);
  });

  it.each([
    ["/home/dev/projects/client/packages/web/src/components", 48, "/.../projects/client/packages/web/src/components"],
    ["/home/dev/projects/client/packages/web/src/components", 44, "/.../client/packages/web/src/components"],
    ["C:\\Users\\dev\\Documents\\Projects\\client\\packages\\web", 48, "C:\\...\\dev\\Documents\\Projects\\client\\packages\\web"],
    ["/short/path", 48, "/short/path"],
    ["a".repeat(60), 48, "a".repeat(60)],
  ])("ellipsizePath(%j, %i)", (path, max, text) => {
    expect(ellipsizePath(path, max)).toBe(text);
  });

  it.each([
    ["readFile", "Read file"],
    ["web_search", "Web search"],
    ["mcp__server__list_items", "Mcp server list items"],
    ["TodoWrite", "Todo write"],
    ["file.path/name", "File path name"],
    ["", ""],
  ])("humanizeIdentifier(%j) = %j", (id, label) => {
    expect(humanizeIdentifier(id)).toBe(label);
  });
});
