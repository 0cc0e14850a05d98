// GitHub-flavoured Markdown for reading only: the syntax extension and the tree it builds. The
// transcript never writes Markdown back, so the serializer half of the usual plugin stays out.

import { gfmFromMarkdown } from "mdast-util-gfm";
import { gfm } from "micromark-extension-gfm";
import type { Processor } from "unified";

// Both are plain tables of constructs and handlers, made once rather than on every render.
const syntax = gfm();
const tree = gfmFromMarkdown();

export function gfmParsing(this: Processor): void {
  // The fields the Markdown parser reads its extensions from.
  const data = this.data() as { micromarkExtensions?: unknown[]; fromMarkdownExtensions?: unknown[] };
  (data.micromarkExtensions ??= []).push(syntax);
  (data.fromMarkdownExtensions ??= []).push(tree);
}

/**
 * Whether the GitHub additions can change how a text parses. Each needs one of these: a table's
 * delimiter row a "|" or ":", strikethrough "~", task items and footnotes "[", literal links
 * "www.", a scheme's ":" or an address's "@". Without any of them the plain parse builds the same
 * tree, and a streaming reply's tail skips the extension's checks at every word.
 */
export function mayUseGfm(text: string): boolean {
  return /[|:~[@]/.test(text) || /www\./i.test(text);
}
