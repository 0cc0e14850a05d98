import { isValidElement, memo, useMemo, type ReactElement, type ReactNode } from "react";
import Markdown, { defaultUrlTransform, type Components, type UrlTransform } from "react-markdown";
import { gfmParsing, mayUseGfm } from "./gfmParsing";
import { classNames } from "../../ui";
import { CodeBlock } from "./CodeBlock";
import { InlineCode } from "./InlineCode";
import { MarkdownImage, isDataImage } from "./MarkdownImage";
import { MarkdownLink } from "./MarkdownLink";
import { htmlAsText } from "./htmlAsText";
import { splitMarkdownBlocks } from "./markdownBlocks";
import { StreamedWords } from "./StreamedWords";
import { streamedWordsTag, streamingWords } from "./streamingWords";
import { textOf } from "./textOf";

function Pre({ children }: { children?: ReactNode }) {
  const first = Array.isArray(children) ? children[0] : children;
  if (!isValidElement(first)) return <pre>{children}</pre>;
  const child = first as ReactElement<{ className?: string; children?: ReactNode }>;
  const language = /(?:^|\s)language-([\w+#-]+)/.exec(child.props.className ?? "")?.[1] ?? null;
  return <CodeBlock code={textOf(child.props.children).replace(/\n$/, "")} language={language} className="my-3" />;
}

function Table({ children }: { children?: ReactNode }) {
  return (
    <div className="overflow-x-auto">
      <table>{children}</table>
    </div>
  );
}

const components: Components = {
  a: ({ href, children }) => <MarkdownLink href={href}>{children}</MarkdownLink>,
  code: ({ className, children }) => <InlineCode className={className}>{children}</InlineCode>,
  img: ({ src, alt }) => <MarkdownImage src={typeof src === "string" ? src : undefined} alt={alt} />,
  pre: ({ children }) => <Pre>{children}</Pre>,
  table: ({ children }) => <Table>{children}</Table>,
};

const streamingComponents = { ...components, [streamedWordsTag]: StreamedWords } as Components;

/**
 * The default sanitising, except that file addresses reach the link and image overrides (which
 * resolve them inside the workspace or show them as text) and inline data images reach the image.
 */
const urlTransform: UrlTransform = (url, key) => {
  if (/^file:/i.test(url.trim())) return url;
  if (key === "src" && isDataImage(url)) return url;
  return defaultUrlTransform(url);
};

const remarkPlugins = [gfmParsing, htmlAsText];
const plainPlugins = [htmlAsText];
const streamingPlugins = [streamingWords];

const MarkdownPiece = memo(function MarkdownPiece({ text, stream }: { text: string; stream: boolean }) {
  return (
    <Markdown
      remarkPlugins={mayUseGfm(text) ? remarkPlugins : plainPlugins}
      rehypePlugins={stream ? streamingPlugins : undefined}
      components={stream ? streamingComponents : components}
      urlTransform={urlTransform}
    >
      {text}
    </Markdown>
  );
});

export interface MessageMarkdownProps {
  text: string;
  stream?: boolean;
  className?: string;
}

/**
 * Agent Markdown. While it streams, the finished blocks are parsed once each and only the growing
 * tail again on every change; a finished text is parsed as a whole.
 */
export const MessageMarkdown = memo(function MessageMarkdown({ text, stream = false, className }: MessageMarkdownProps) {
  const blocks = useMemo(() => (stream ? splitMarkdownBlocks(text) : null), [text, stream]);
  return (
    <div className={classNames("prose-varquel", className)}>
      {blocks === null ? (
        <MarkdownPiece text={text} stream={false} />
      ) : (
        blocks.map((block, index) => <MarkdownPiece key={index} text={block} stream />)
      )}
    </div>
  );
});
