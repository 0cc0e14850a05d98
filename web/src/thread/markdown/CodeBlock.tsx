import { memo, useMemo } from "react";
import { CopyButton, classNames } from "../../ui";
import { highlightCode } from "./highlight";

export interface CodeBlockProps {
  code: string;
  language?: string | null;
  className?: string;
}

export const CodeBlock = memo(function CodeBlock({ code, language = null, className }: CodeBlockProps) {
  const html = useMemo(() => highlightCode(code, language), [code, language]);
  return (
    <div className={classNames("code-surface overflow-hidden rounded-lg bg-sunken ring-1 ring-line", className)}>
      <div className="flex h-8 items-center justify-between pl-3 pr-1">
        <span className="font-mono text-xs text-subtle">{language || "text"}</span>
        <CopyButton text={code} label="Copy code" className="opacity-60 hover:opacity-100 focus-visible:opacity-100" />
      </div>
      <div className="max-h-[480px] overflow-auto px-3 pb-3">
        {html !== null ? (
          <pre className="font-mono">
            <code dangerouslySetInnerHTML={{ __html: html }} />
          </pre>
        ) : (
          <pre className="font-mono">
            <code>{code}</code>
          </pre>
        )}
      </div>
    </div>
  );
});
