import { isValidElement, type ReactNode } from "react";

/** The plain text of rendered children: strings and numbers as text, elements by their children. */
export function textOf(node: ReactNode): string {
  if (typeof node === "string") return node;
  if (typeof node === "number") return String(node);
  if (Array.isArray(node)) return node.map(textOf).join("");
  if (isValidElement<{ children?: ReactNode }>(node)) return textOf(node.props.children);
  return "";
}
