// While a reply streams, each word of its text becomes a `tok` span so that new words fade in.
// Code is left as written.
//
// The Markdown tree only marks the texts whose words fade: each becomes one `streamedWordsTag`
// element holding the text, and `StreamedWords` draws its words. So the tree and its conversion to
// React stay as small as the Markdown is, however many words the reply has, and the words are
// drawn in memoised runs: as the text grows at its end, only its last run is drawn again.

import type { Element, Root } from "hast";

/** The tag of an element that stands for one text whose words are drawn as `tok` spans. */
export const streamedWordsTag = "streamed-words";

type Parent = Root | Element;

const blank = /^\s*$/;

function visit(node: Parent): void {
  if (node.type === "element" && (node.tagName === "pre" || node.tagName === "code")) return;
  const children = node.children;
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    if (child.type === "element") visit(child);
    else if (child.type === "text" && !blank.test(child.value)) {
      children[i] = { type: "element", tagName: streamedWordsTag, properties: {}, children: [child] };
    }
  }
}

export function streamingWords() {
  return (tree: Root) => {
    visit(tree);
  };
}

function isSpace(code: number): boolean {
  // The characters of the regular expression class \s.
  return (
    (code >= 9 && code <= 13) ||
    code === 32 ||
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/**
 * The text cut into runs of `size` words, each run starting at a word (the first also at what
 * comes before its first word): a text that grows at its end keeps all its runs but the last.
 */
export function wordRuns(text: string, size: number): string[] {
  const runs: string[] = [];
  let start = 0;
  let words = 0;
  let inWord = false;
  for (let i = 0; i < text.length; i++) {
    const space = isSpace(text.charCodeAt(i));
    if (!space && !inWord) {
      if (words > 0 && words % size === 0) {
        runs.push(text.slice(start, i));
        start = i;
      }
      words++;
    }
    inWord = !space;
  }
  runs.push(text.slice(start));
  return runs;
}

/** The words of a text and its runs of white space between them, in order. */
export function wordPieces(text: string): string[] {
  return text.match(/\s+|\S+/g) ?? [];
}
