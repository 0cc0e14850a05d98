// How much of a streaming reply is parsed again when its text grows.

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
