import { describe, expect, it } from "vitest";
import { browserPlatform } from "../store/platform";
import { MARKDOWN_EXTENSIONS as serverMarkdown } from "../../../server/src/files/kinds";
import { isMarkdownPath, MARKDOWN_EXTENSIONS } from "../thread/links/fileLinks";
import { codeMarkup, fileIconName, mayRunProgram, sanitizeDrafts } from "./fileKinds";

describe("file kinds", () => {
  it.each([
    ["README.md", "file-text"],
    ["notes.TXT", "file-text"],
    ["shot.PNG", "file-image"],
    ["clip.webm", "file-play"],
    ["song.flac", "file-headphone"],
    ["doc.pdf", "file-type"],
    ["app.tsx", "file-code"],
    ["Dockerfile", "file"],
    ["notes.mkd", "file-text"],
  ])("%s has the %s icon", (name, icon) => expect(fileIconName(name)).toBe(icon));

  it("knows Markdown files by the server's own list of extensions", () => {
    expect([...MARKDOWN_EXTENSIONS].sort()).toEqual([...serverMarkdown].sort());
    expect(["a.md", "b.MKD", "c.mdown", "d.markdown", "e.mdx"].filter(isMarkdownPath)).toHaveLength(5);
    expect(["md", "a.mdk", "a.md.txt", "dir.md/file"].filter(isMarkdownPath)).toEqual([]);
  });

  it.each([
    ["setup.exe", false, true],
    ["install.SH", false, true],
    ["run.bat", false, true],
    ["tool", true, true],
    ["photo.png", false, false],
    ["notes.md", false, false],
  ])("%s (executable bit %s) may run a program: %s", (name, bit, runs) => expect(mayRunProgram(name, bit)).toBe(runs));

  it("code markup: one line span each, the final line feed dropped, unknown languages escaped", () => {
    expect(codeMarkup("a <b>\n&c\n", "notes.xyz")).toBe('<span class="sh__line">a &lt;b&gt;</span><span class="sh__line">&amp;c</span>');
    const html = codeMarkup("const a = 1\nconst b = '<x>'\n", "a.ts");
    expect(html.match(/class="sh__line"/g)).toHaveLength(2);
    expect(html).not.toMatch(/<\/span>\n<span/);
    expect(html).not.toContain("<x>");
  });

  it("kept drafts: only well-formed records come back", () => {
    expect(
      sanitizeDrafts({ "/r\na.md": { content: "x", baseMtimeMs: 5 }, "/r\nb.md": { content: 3 }, nokey: { content: "y" }, "/r\nc.md": { content: "z", baseMtimeMs: "soon" } }),
    ).toEqual({ "/r\na.md": { content: "x", baseMtimeMs: 5 }, "/r\nc.md": { content: "z", baseMtimeMs: null } });
    expect(sanitizeDrafts("garbage")).toEqual({});
  });

  it("the page asks before closing only while there are unsaved edits", () => {
    let pending = false;
    const stop = browserPlatform.guardUnload!(() => pending);
    const fire = () => {
      const event = new Event("beforeunload", { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(fire()).toBe(false);
    pending = true;
    expect(fire()).toBe(true);
    stop();
    expect(fire()).toBe(false);
  });
});
