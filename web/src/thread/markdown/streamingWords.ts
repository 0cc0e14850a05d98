// While a reply streams, each word of its text becomes a `tok` span so that new words fade in.
// Code is left as written.

import type { Element, ElementContent, Root, RootContent } from "hast";

type Parent = Root | Element;

/** Appends the words of the text as `tok` spans and its runs of white space as text. */
function wrapWords(value: string, into: Array<RootContent | ElementContent>): void {
  for (const [piece] of value.matchAll(/\s+|\S+/g)) {
    into.push(
      /\s/.test(piece[0])
        ? { type: "text", value: piece }
        : { type: "element", tagName: "span", properties: { className: ["tok"] }, children: [{ type: "text", value: piece }] },
    );
  }
}

function visit(node: Parent): void {
  if (node.type === "element" && (node.tagName === "pre" || node.tagName === "code")) return;
  const children: Array<RootContent | ElementContent> = [];
  for (const child of node.children) {
    if (child.type === "text") {
      wrapWords(child.value, children);
    } else {
      if (child.type === "element") visit(child);
      children.push(child);
    }
  }
  node.children = children as typeof node.children;
}

export function streamingWords() {
  return (tree: Root) => {
    visit(tree);
  };
}
