// The plain parse stands in for the GitHub one only where both render the same.

import { renderToStaticMarkup } from "react-dom/server";
import Markdown, { type Components } from "react-markdown";
import { describe, expect, it } from "vitest";
import { gfmParsing, mayUseGfm } from "./gfmParsing";
import { htmlAsText } from "./htmlAsText";
import { StreamedWords } from "./StreamedWords";
import { streamedWordsTag, streamingWords } from "./streamingWords";

const streamingComponents = { [streamedWordsTag]: StreamedWords } as Components;

function html(text: string, gfm: boolean, stream: boolean): string {
  return renderToStaticMarkup(
    <Markdown
      remarkPlugins={gfm ? [gfmParsing, htmlAsText] : [htmlAsText]}
      rehypePlugins={stream ? [streamingWords] : undefined}
      components={stream ? streamingComponents : undefined}
    >
      {text}
    </Markdown>,
  );
}

// Replies as they stream in; every prefix of each is checked.
const replies = [
  "I changed the parser so that *each* token is read once, and **bold** text, `inline code` and _emphasis_ stay as written.",
  "# Plan\n\n1. Read the file\n2. Fix the bug\n\n- one\n- two\n  continued\n\n> quoted line\n\n    indented code\n\n---\n\nDone.",
  "```ts\nconst a = 1;\n```\n\nSee <b>this</b> and &amp; and \\*escaped\\* text, an image ![alt](pic.png) and a link (x) [y](z)",
  "Heading\n=======\n\nwww and ww.example dot com, mailto and http without their marks",
];

// Texts where the GitHub additions change the result: each must be sent through them.
const gfmTexts = [
  "a | b\n--|--\n1 | 2",
  "a\n:-\nb",
  "~~gone~~",
  "- [ ] task",
  "note[^1]\n\n[^1]: the note",
  "see www.example.com",
  "see WWW.example.com",
  "mail me@example.com",
  "open https://example.com",
];

describe("mayUseGfm", () => {
  it("renders every prefix it lets through without the GitHub additions exactly as with them", () => {
    let checked = 0;
    for (const reply of replies) {
      for (let end = 1; end <= reply.length; end++) {
        const text = reply.slice(0, end);
        if (mayUseGfm(text)) continue;
        checked++;
        for (const stream of [true, false]) expect(html(text, false, stream), text).toBe(html(text, true, stream));
      }
    }
    expect(checked).toBeGreaterThan(200);
  });

  it("sends every text whose rendering the GitHub additions change through them", () => {
    for (const text of gfmTexts) {
      expect(html(text, false, false), text).not.toBe(html(text, true, false));
      expect(mayUseGfm(text), text).toBe(true);
    }
  });
});
