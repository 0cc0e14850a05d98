import { memo, type ReactNode } from "react";
import { textOf } from "./textOf";
import { wordPieces, wordRuns } from "./streamingWords";

// Words per memoised run; a batch of streamed words redraws the last run and checks the others.
const RUN = 48;

const WordRun = memo(function WordRun({ text }: { text: string }) {
  return wordPieces(text).map((piece, index) =>
    /\s/.test(piece[0]) ? (
      piece
    ) : (
      <span key={index} className="tok">
        {piece}
      </span>
    ),
  );
});

/** A streaming text drawn word by word, each word a `tok` span and the space between as text. */
export function StreamedWords({ children }: { children?: ReactNode }) {
  return wordRuns(textOf(children), RUN).map((run, index) => <WordRun key={index} text={run} />);
}
