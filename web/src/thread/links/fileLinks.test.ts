import { describe, expect, it } from "vitest";
import { dirName, fileName, formatFileSize, isAbsolutePath, looksLikeFilePath, resolveFileLink } from "./fileLinks";

const win = "C:\\Users\\dev\\shop";
const posix = "/home/dev/shop";

describe("resolveFileLink", () => {
  it.each<[string, string, string, string | null, [number, number] | null]>([
    ["line suffix", "src/app.tsx:42", win, "src/app.tsx", [42, 42]],
    ["anchor range", "src/app.tsx#L10-L20", win, "src/app.tsx", [10, 20]],
    ["anchor range without L", "src/app.tsx#L10-20", win, "src/app.tsx", [10, 20]],
    ["column dropped", "src/app.tsx:12:5", win, "src/app.tsx", [12, 12]],
    ["second number as end line", "src/app.tsx:12:40", win, "src/app.tsx", [12, 40]],
    ["line 0", "src/app.tsx:0", win, "src/app.tsx", null],
    ["drive path inside", "C:/Users/dev/shop/README.md", win, "README.md", null],
    ["drive paths ignore case", "C:\\USERS\\DEV\\SHOP\\docs\\a.md", win, "docs/a.md", null],
    ["drive path outside", "C:\\Users\\dev\\other\\a.md", win, null, null],
    ["a sibling folder sharing the prefix", "C:\\Users\\dev\\shopping\\a.md", win, null, null],
    ["posix inside", "/home/dev/shop/lib/x.rb:3", posix, "lib/x.rb", [3, 3]],
    ["file address", "file:///home/dev/shop/lib/x.rb", posix, "lib/x.rb", null],
    ["file address of a drive path", "file:///C:/Users/dev/shop/src/a.ts:7", win, "src/a.ts", [7, 7]],
    ["file address with a host-style drive", "file://C:/Users/dev/shop/a.ts", win, "a.ts", null],
    ["a repeated slash inside", "/home/dev/shop//lib/x.rb", posix, "lib/x.rb", null],
    ["a climb that stays inside", "/home/dev/shop/lib/../docs/a.md", posix, "docs/a.md", null],
    ["a climb out of the project", "/home/dev/shop/../x.md", posix, null, null],
    ["a climb out and back in", "/home/dev/other/../shop/a.md", posix, "a.md", null],
    ["a drive path with dots", "C:\\Users\\dev\\shop\\.\\src\\..\\a.md", win, "a.md", null],
    ["posix case matters", "/home/dev/SHOP/lib/x.rb", posix, null, null],
    ["the root itself", win, win, "", null],
    ["no climbing above the root", "../../etc/hosts", win, "etc/hosts", null],
    ["dots", "./docs/./a.md", win, "docs/a.md", null],
    ["percent escapes", "my%20notes.md", win, "my notes.md", null],
    ["malformed escape", "100%.md", win, "100%.md", null],
    ["query", "src/app.ts?raw", win, "src/app.ts", null],
    ["anchor", "#install", win, null, null],
    ["web", "HTTPS://x.dev/a.md", win, null, null],
    ["mail", "mailto:a@b.c", win, null, null],
    ["script", "javascript:alert(1)", win, null, null],
    ["data", "data:text/html,x", win, null, null],
    ["empty", "   ", win, null, null],
  ])("%s", (_, target, cwd, path, line) => {
    const link = resolveFileLink(target, cwd);
    if (path === null) expect(link).toBeNull();
    else expect(link).toEqual({ path, line: line && { start: line[0], end: line[1] } });
  });

  it.each([
    ["../api.md", "docs/api.md"],
    ["images/a.png", "docs/guide/images/a.png"],
  ])("relative to a base folder: %s", (target, path) => {
    expect(resolveFileLink(target, posix, "docs/guide")?.path).toBe(path);
  });
});

describe("isAbsolutePath", () => {
  it.each([
    ["/a", true],
    ["\\\\server\\share", true],
    ["\\\\\\x", false],
    ["C:\\a", true],
    ["c:/a", true],
    ["file:///a", true],
    ["C:a", false],
    ["src/a", false],
  ])("%s", (text, expected) => {
    expect(isAbsolutePath(text)).toBe(expected);
  });
});

describe("looksLikeFilePath", () => {
  it.each([
    ["README.md", true],
    ["package.json", true],
    ["src/lib/util.xyz", true],
    ["src\\lib\\util.xyz", false],
    ["notes.xyz", false],
    [".env", true],
    ["Dockerfile", false],
    ["console.log", true],
    ["src/main.ts:12", true],
    ["v1.2", false],
    ["foo(bar).ts", false],
    ["a b.md", false],
    ["https://x.dev/a.md", false],
    [`${"a".repeat(238)}.md`, false],
  ])("%s", (text, expected) => {
    expect(looksLikeFilePath(text)).toBe(expected);
  });
});

describe("path helpers", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [10_239, "10.0 KB"],
    [10_240, "10 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [5 * 1024 ** 3, "5120.0 MB"],
  ])("formatFileSize %d", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });

  it("splits names", () => {
    expect([fileName("a.md"), dirName("a.md"), fileName("x/y/a.md"), dirName("x/y/a.md")]).toEqual(["a.md", "", "a.md", "x/y"]);
  });
});
