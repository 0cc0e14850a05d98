// @vitest-environment node
import { readFileSync, readdirSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";

const srcRoot = new URL("..", import.meta.url).pathname;
const stylesheet = readFileSync(new URL("./index.css", import.meta.url), "utf8");

function viewFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === "testing" ? [] : viewFiles(path);
    return /\.tsx$/.test(entry.name) && !/\.test\.tsx$/.test(entry.name) ? [path] : [];
  });
}

const literalColour = /#[0-9a-fA-F]{3,8}\b|\b(?:rgba?|hsla?|oklch|oklab|lab|lch)\(/;

describe("design tokens", () => {
  it("components use token utilities, never literal colours", () => {
    const offenders = viewFiles(srcRoot).flatMap((file) =>
      readFileSync(file, "utf8")
        .split("\n")
        .map((line, index) => [line, index + 1] as const)
        .filter(([line]) => literalColour.test(line))
        .map(([line, number]) => `${relative(srcRoot, file)}:${number}: ${line.trim()}`),
    );
    expect(offenders).toEqual([]);
  });

  it("every colour utility name maps to a token defined in both themes", () => {
    const light = stylesheet.slice(stylesheet.indexOf(":root {"), stylesheet.indexOf(":root[data-theme=\"dark\"] {"));
    const darkStart = stylesheet.indexOf(":root[data-theme=\"dark\"] {");
    const dark = stylesheet.slice(darkStart, stylesheet.indexOf("}", darkStart));
    const mapped = [...stylesheet.matchAll(/--color-[\w-]+:\s*var\((--[\w-]+)\)/g)].map((m) => m[1]);
    expect(mapped.length).toBeGreaterThan(30);
    const missing = mapped.filter((token) => !light.includes(`${token}:`) || !dark.includes(`${token}:`));
    expect(missing).toEqual([]);
  });
});
