// While a reply streams, each word of its text becomes a `tok` span so that new words fade in.
// Code is left as written.

import type { Element, ElementContent, Root, RootContent } from "hast";

type Parent = Root | Element;

function wrapWords(value: string): ElementContent[] {
  return value
    .split(/(\s+)/)
    .filter((piece) => piece !== "")
    .map((piece): ElementContent =>
      /^\s+$/.test(piece)
        ? { type: "text", value: piece }
        : { type: "element", tagName: "span", properties: { className: ["tok"] }, children: [{ type: "text", value: piece }] },
    );
}

function visit(node: Parent): void {
  if (node.type === "element" && (node.tagName === "pre" || node.tagName === "code")) return;
  const children: Array<RootContent | ElementContent> = [];
  for (const child of node.children) {
    if (child.type === "text") {
      if (child.value !== "") children.push(...wrapWords(child.value));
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
