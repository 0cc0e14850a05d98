// GitHub-flavoured Markdown for reading only: the syntax extension and the tree it builds. The
// transcript never writes Markdown back, so the serializer half of the usual plugin stays out.

import { gfmFromMarkdown } from "mdast-util-gfm";
import { gfm } from "micromark-extension-gfm";
import type { Processor } from "unified";

export function gfmParsing(this: Processor): void {
  // The fields the Markdown parser reads its extensions from.
  const data = this.data() as { micromarkExtensions?: unknown[]; fromMarkdownExtensions?: unknown[] };
  (data.micromarkExtensions ??= []).push(gfm());
  (data.fromMarkdownExtensions ??= []).push(gfmFromMarkdown());
}
