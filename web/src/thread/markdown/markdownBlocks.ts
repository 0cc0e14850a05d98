// A growing Markdown text cut into top-level blocks, so that a streaming reply re-parses only its
// unfinished tail. A block ends at a blank line outside fenced code when the next line starts a new
// block (not indented, so it cannot continue a list item or an indented code block).

export function splitMarkdownBlocks(text: string): string[] {
  const lines = text.split("\n");
  const blocks: string[] = [];
  let start = 0;
  let fence: string | null = null;
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i];
    const marker = /^ {0,3}(`{3,}|~{3,})/.exec(line);
    if (marker) {
      if (fence === null) fence = marker[1];
      else if (marker[1][0] === fence[0] && marker[1].length >= fence.length && line.trim() === marker[1]) fence = null;
      continue;
    }
    if (fence !== null || line.trim() !== "") continue;
    const next = lines[i + 1];
    if (next === undefined || next.trim() === "" || /^\s/.test(next) || /^\[[^\]]+\]:/.test(next)) continue;
    blocks.push(lines.slice(start, i + 1).join("\n"));
    start = i + 1;
  }
  blocks.push(lines.slice(start).join("\n"));
  return blocks;
}
