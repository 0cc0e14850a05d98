// How much of a streaming reply is parsed again when its text grows, and how its words are drawn.

import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const parses = vi.hoisted(() => ({ texts: [] as string[] }));

vi.mock("react-markdown", async (importOriginal) => {
  const original = await importOriginal<typeof import("react-markdown")>();
  const Real = original.default;
  return {
    ...original,
    default: (props: Parameters<typeof Real>[0]) => {
      parses.texts.push(String(props.children));
      return Real(props);
    },
  };
});

const { MessageMarkdown } = await import("./MessageMarkdown");
const { splitMarkdownBlocks } = await import("./markdownBlocks");
const { wordRuns } = await import("./streamingWords");

afterEach(cleanup);

describe("streaming Markdown", () => {
  it("parses only the growing tail again, and the whole text once when it is done", () => {
    const head = "# Plan\n\nFirst paragraph.\n\n```ts\nconst a = 1;\n\nconst b = 2;\n```\n\n";
    const { rerender, container } = render(<MessageMarkdown text={`${head}Tail`} stream />);
    expect(parses.texts).toEqual(["# Plan\n", "First paragraph.\n", "```ts\nconst a = 1;\n\nconst b = 2;\n```\n", "Tail"]);
    parses.texts = [];
    rerender(<MessageMarkdown text={`${head}Tail grows`} stream />);
    rerender(<MessageMarkdown text={`${head}Tail grows on`} stream />);
    expect(parses.texts).toEqual(["Tail grows", "Tail grows on"]);
    parses.texts = [];
    rerender(<MessageMarkdown text={`${head}Tail grows on`} />);
    expect(parses.texts).toEqual([`${head}Tail grows on`]);
    expect(container.querySelectorAll("h1, pre, p").length).toBe(4);
  });
});

// Replies as they stream in, each checked at every prefix.
const replies = [
  "I changed the parser so that *each* token is read once, and **bold** text, `inline code` and _emphasis_ stay as written.",
  "# Plan\n\n1. Read the file\n2. Fix the bug\n\n- one\n- two\n  continued\n\n> quoted line\n\n    indented code\n\n---\n\nDone.",
  "```ts\nconst a = 1;\n```\n\nSee <b>this</b> and &amp; and \\*escaped\\* text and a [link](https://example.com) in it",
  "| file | change |\n|---|:-:|\n| a.ts | ~~old~~ new |\n\n- [ ] task\u00a0with\u2003odd  spaces\tand\ttabs",
  `${"word ".repeat(130)}and **${"bold ".repeat(60)}** end`,
];

/** The streamed text's HTML with every word span replaced by its word. */
function withoutSpans(container: HTMLElement): string {
  return container.innerHTML.replace(/<span class="tok">([^<]*)<\/span>/g, "$1");
}

/** Text outside code that is neither a word span nor white space between them. */
function looseText(container: HTMLElement): string[] {
  const loose: string[] = [];
  const walker = document.createTreeWalker(container, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    const parent = node.parentElement as HTMLElement;
    if (parent.closest("pre, code, .code-surface")) continue;
    if (parent.classList.contains("tok") ? /\s/.test(node.nodeValue ?? "") || parent.childNodes.length !== 1 : /\S/.test(node.nodeValue ?? "")) loose.push(node.nodeValue ?? "");
  }
  return loose;
}

const finishedBlocks = new Map<string, string>();

/** A block's HTML as a finished reply draws it. */
function finishedHtml(block: string): string {
  let html = finishedBlocks.get(block);
  if (html === undefined) {
    const view = render(<MessageMarkdown text={block} />);
    html = (view.container.firstChild as HTMLElement).innerHTML;
    view.unmount();
    finishedBlocks.set(block, html);
  }
  return html;
}

describe("streamed words", () => {
  it("draws the same page at every step as a fresh render, each word one span, otherwise as the finished blocks", () => {
    for (const reply of replies) {
      const live = render(<MessageMarkdown text="" stream />);
      // A long reply is checked at every seventh prefix, which still cuts each word at each place.
      const stride = reply.length > 300 ? 7 : 1;
      for (let end = 1; end < reply.length + stride; end += stride) {
        const text = reply.slice(0, end);
        live.rerender(<MessageMarkdown text={text} stream />);
        const fresh = render(<MessageMarkdown text={text} stream />);
        expect(live.container.innerHTML, text).toBe(fresh.container.innerHTML);
        expect(looseText(fresh.container), text).toEqual([]);
        const finished = splitMarkdownBlocks(text).map(finishedHtml);
        expect(withoutSpans(fresh.container.firstChild as HTMLElement), text).toBe(finished.join(""));
        fresh.unmount();
      }
      live.unmount();
    }
  });

  it("keeps the spans of the words already shown as the text grows, so only new words fade in", () => {
    const words = (count: number) => Array.from({ length: count }, (_, i) => `w${i}`).join(" ");
    const { container, rerender } = render(<MessageMarkdown text={words(100)} stream />);
    const before = [...container.querySelectorAll(".tok")];
    rerender(<MessageMarkdown text={`${words(175)} a *b`} stream />);
    const after = [...container.querySelectorAll(".tok")];
    expect(after.map((span) => span.textContent)).toEqual([...words(175).split(" "), "a", "*b"]);
    expect(after.slice(0, 100)).toEqual(before);
    for (let i = 0; i < 100; i++) expect(after[i]).toBe(before[i]);
  });

  it.each([
    ["", 2, [""]],
    ["  a b c d e ", 2, ["  a b ", "c d ", "e "]],
    ["a\u00a0b\u3000c", 2, ["a\u00a0b\u3000", "c"]],
    ["one two", 5, ["one two"]],
  ])("cuts %j into runs of %i words", (text, size, runs) => {
    expect(wordRuns(text, size)).toEqual(runs);
  });
});
