// Raw HTML in agent Markdown is shown as the text it is, never rendered: an agent that writes
// about a <select> element keeps its words, and no markup of its own reaches the page.

import type { Nodes, Parent, Root } from "mdast";

const phrasingParents = new Set(["paragraph", "heading", "emphasis", "strong", "delete", "link", "linkReference", "tableCell"]);

function visit(node: Nodes): void {
  if (!("children" in node)) return;
  const parent = node as Parent;
  parent.children = parent.children.map((child) => {
    if (child.type !== "html") {
      visit(child);
      return child;
    }
    const text = { type: "text" as const, value: child.value };
    return (phrasingParents.has(parent.type) ? text : { type: "paragraph", children: [text] }) as unknown as typeof child;
  });
}

export function htmlAsText() {
  return (tree: Root) => {
    visit(tree);
  };
}
