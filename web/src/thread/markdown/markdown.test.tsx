import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { resolveFileLink } from "../links/fileLinks";
import { CodeBlock } from "./CodeBlock";
import { FileLinkContext, type FileLinkContextValue } from "./FileLinkContext";
import { highlightLine, languageOfPath } from "./highlight";
import { splitMarkdownBlocks } from "./markdownBlocks";
import { MessageMarkdown } from "./MessageMarkdown";

afterEach(cleanup);

const cwd = "/home/dev/shop";

function withLinks(ui: React.ReactElement) {
  const open = vi.fn();
  const value: FileLinkContextValue = {
    resolve: (target) => resolveFileLink(target, cwd),
    open,
    imageUrl: (source) => {
      const link = resolveFileLink(source, cwd);
      return link ? `http://127.0.0.1:9/api/files/raw?path=${encodeURIComponent(link.path)}` : null;
    },
  };
  const view = render(<FileLinkContext.Provider value={value}>{ui}</FileLinkContext.Provider>);
  return { ...view, open };
}

const attack = "</span><img src=x onerror=alert(1)>";

describe("Markdown safety", () => {
  it("shows markup in code blocks, inline code and raw HTML as text and creates no element from it", () => {
    const text = `Raw ${attack} here\n\n\`${attack}\`\n\n\`\`\`ts\n${attack}\n\`\`\`\n\n\`\`\`\n${attack}\n\`\`\``;
    const { container } = withLinks(<MessageMarkdown text={text} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("[onerror]")).toBeNull();
    expect(container.querySelectorAll("code").length).toBe(3);
    for (const code of container.querySelectorAll("code")) expect(code.textContent).toContain(attack);
    expect(container.querySelector("p")?.textContent).toBe(`Raw ${attack} here`);
  });

  it("keeps block HTML as a paragraph of text", () => {
    const { container } = render(<MessageMarkdown text={"<div onclick=x>\n<b>hi</b>\n</div>\n\nafter"} />);
    expect(container.querySelector(".prose-varquel div, b, [onclick]")).toBeNull();
    expect([...container.querySelectorAll("p")].map((p) => p.textContent)).toEqual(["<div onclick=x>\n<b>hi</b>\n</div>", "after"]);
  });

  it("escapes a highlighted diff line", () => {
    const host = document.createElement("div");
    host.innerHTML = highlightLine(attack, "ts") ?? "";
    expect(host.querySelector("img")).toBeNull();
    expect(host.textContent).toBe(attack);
  });

  it.each([
    ["[a](https://x.dev)", "https://x.dev", "_blank"],
    ["[a](mailto:me@x.dev)", "mailto:me@x.dev", "_blank"],
    ["[a](javascript:alert(1))", null, null],
    ["[a](data:text/html,hi)", null, null],
    ["[a](irc://x.dev)", null, null],
    ["[a](/etc/passwd)", null, null],
    ["[a](file:///etc/passwd)", null, null],
  ])("%s outside a workspace", (text, href, target) => {
    const { container } = render(<MessageMarkdown text={text} />);
    const link = container.querySelector("a");
    expect(link?.getAttribute("href") ?? null).toBe(href);
    expect(link?.getAttribute("target") ?? null).toBe(target);
    if (href) expect(link?.getAttribute("rel")).toBe("noreferrer noopener");
    expect(container.textContent).toBe("a");
  });

  it.each([
    ["![x](https://tracker.example/p.gif)", null, "https://tracker.example/p.gif"],
    ["![x](//tracker.example/p.gif)", null, null],
    ["![x](data:image/png;base64,iVBORw0KGgo=)", "data:image/png;base64,iVBORw0KGgo=", null],
    ["![x](docs/shot.png)", "http://127.0.0.1:9/api/files/raw?path=docs%2Fshot.png", null],
    ["![x](file:///home/dev/shop/a.png)", "http://127.0.0.1:9/api/files/raw?path=a.png", null],
    ["![x](/etc/outside.png)", null, null],
  ])("image %s", (text, src, linkHref) => {
    const { container } = withLinks(<MessageMarkdown text={text} />);
    expect(container.querySelector("img")?.getAttribute("src") ?? null).toBe(src);
    expect(container.querySelector("a")?.getAttribute("href") ?? null).toBe(linkHref);
  });
});

describe("file links", () => {
  it("opens a link inside the project in the files panel and never hands out a file: address", () => {
    const { open, container } = withLinks(
      <MessageMarkdown text="See [app](src/app.ts:4) and [abs](file:///home/dev/shop/lib/x.rb) and [out](/etc/hosts)" />,
    );
    const app = screen.getByText("app");
    expect(app.getAttribute("title")).toBe("Open src/app.ts");
    fireEvent.click(app);
    expect(open).toHaveBeenCalledWith({ path: "src/app.ts", line: { start: 4, end: 4 } });
    expect(screen.getByText("abs").getAttribute("href")).toBe("#");
    const outside = screen.getByText("out");
    expect(outside.tagName).toBe("SPAN");
    expect(outside.getAttribute("title")).toBe("This file is outside the project and cannot be opened here");
    expect(container.innerHTML).not.toContain("file:");
  });

  it("turns inline code naming a project file into a link, opened by click or Enter, but not code in a block", () => {
    const { open, container } = withLinks(<MessageMarkdown text={"Open `src/main.ts` or `npm test`\n\n```\nsrc/main.ts\n```"} />);
    const inline = screen.getByText("src/main.ts");
    const inBlock = container.querySelector("pre code") as HTMLElement;
    expect(inBlock.textContent).toBe("src/main.ts");
    expect(inline.getAttribute("role")).toBe("link");
    fireEvent.keyDown(inline, { key: "Enter" });
    fireEvent.click(inline);
    expect(open).toHaveBeenCalledTimes(2);
    expect(screen.getByText("npm test").getAttribute("role")).toBeNull();
    expect(inBlock.closest("[role=link]")).toBeNull();
    expect(inBlock.querySelector("[role=link]")).toBeNull();
  });
});

describe("code blocks", () => {
  it.each([
    ["sql", "select 1", "sql", true],
    ["text", "select 1", "text", false],
    ["", "select 1", "text", true],
  ])("a block marked %j is labelled %s", (marker, code, label, highlighted) => {
    const { container } = render(<MessageMarkdown text={`\`\`\`${marker}\n${code}\n\`\`\``} />);
    expect(container.querySelector(".code-surface span.font-mono")?.textContent).toBe(label);
    expect(container.querySelector("code")?.textContent).toBe(code);
    expect(container.querySelector(".sh__line") !== null).toBe(highlighted);
  });

  it("copies the code and keeps the confirmation until 1,400 ms after the latest copy", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    try {
      render(<CodeBlock code="npm ci" language="sh" />);
      const press = async () => {
        await act(async () => {
          fireEvent.click(screen.getByRole("button", { name: /^Cop/ }));
        });
      };
      await press();
      await act(async () => void vi.advanceTimersByTime(1000));
      await press();
      await act(async () => void vi.advanceTimersByTime(1000));
      expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
      await act(async () => void vi.advanceTimersByTime(400));
      expect(screen.getByRole("button", { name: "Copy code" })).toBeTruthy();
      expect(writeText).toHaveBeenCalledWith("npm ci");
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows a block above 60,000 characters plain", () => {
    const { container } = render(<CodeBlock code={"x".repeat(60_001)} language="ts" />);
    expect(container.querySelector(".sh__line")).toBeNull();
  });

  it.each([
    ["src/App.TSX", "tsx"],
    ["Makefile", null],
    ["lib.h", "c"],
    ["a.tar.gz", null],
    ["x.kt", "kotlin"],
    [null, null],
  ])("languageOfPath %s", (path, language) => {
    expect(languageOfPath(path)).toBe(language);
  });

  it("highlights one line only with a language and within 2,000 characters", () => {
    expect(highlightLine("const a = 1", null)).toBeNull();
    expect(highlightLine("", "ts")).toBeNull();
    expect(highlightLine("x".repeat(2001), "ts")).toBeNull();
    expect(highlightLine("const a = 1", "ts")).toContain("sh__token");
  });
});

describe("streaming", () => {
  it("wraps words while streaming, leaving code alone, and renders a finished text without spans", () => {
    const text = "Hello there\n\n- one item\n\n`inline code`\n\n```\nblock code\n```";
    const { container, rerender } = render(<MessageMarkdown text={text} stream />);
    const tokens = [...container.querySelectorAll(".tok")].map((node) => node.textContent);
    expect(tokens).toEqual(["Hello", "there", "one", "item"]);
    expect(container.querySelector("code .tok")).toBeNull();
    rerender(<MessageMarkdown text={text} />);
    expect(container.querySelector(".tok")).toBeNull();
    expect(container.textContent).toContain("block code");
  });

  it.each([
    ["a\n\nb", ["a\n", "b"]],
    ["a\nb", ["a\nb"]],
    ["```\nx\n\ny\n```\n\nz", ["```\nx\n\ny\n```\n", "z"]],
    ["- a\n\n  more\n\n- b", ["- a\n\n  more\n", "- b"]],
    ["tail\n\n", ["tail\n\n"]],
  ])("splits %j into finished blocks and a tail", (text, blocks) => {
    expect(splitMarkdownBlocks(text)).toEqual(blocks);
    expect(splitMarkdownBlocks(text).join("\n")).toBe(text);
  });
});
