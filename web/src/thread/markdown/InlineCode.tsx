import type { KeyboardEvent, ReactNode } from "react";
import { looksLikeFilePath } from "../links/fileLinks";
import { useFileLinks } from "./FileLinkContext";

export function InlineCode({ className, children }: { className?: string; children?: ReactNode }) {
  const links = useFileLinks();
  const text = typeof children === "string" ? children : Array.isArray(children) && children.length === 1 && typeof children[0] === "string" ? children[0] : null;
  const hasLanguage = typeof className === "string" && /(?:^|\s)language-/.test(className);
  const target = links && text !== null && !hasLanguage && looksLikeFilePath(text) ? links.resolve(text) : null;
  if (!links || !target) return <code className={className}>{children}</code>;
  const open = () => links.open(target);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter") {
      event.preventDefault();
      open();
    }
  };
  return (
    <code
      role="link"
      tabIndex={0}
      title={`Open ${target.path}`}
      className="cursor-pointer decoration-accent underline-offset-2 hover:underline"
      onClick={open}
      onKeyDown={onKeyDown}
    >
      {children}
    </code>
  );
}
