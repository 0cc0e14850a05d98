import type { MouseEvent, ReactNode } from "react";
import { isAbsolutePath } from "../links/fileLinks";
import { useFileLinks } from "./FileLinkContext";

/** Addresses that may become links out of the page. */
export function isWebAddress(href: string): boolean {
  return /^(?:https?:\/\/|mailto:)/i.test(href.trim());
}

export function MarkdownLink({ href, children }: { href?: string; children?: ReactNode }) {
  const links = useFileLinks();
  const target = href ?? "";
  const resolved = links && target !== "" ? links.resolve(target) : null;
  if (links && resolved) {
    const open = (event: MouseEvent) => {
      event.preventDefault();
      links.open(resolved);
    };
    // A file: address is never handed to the page as an address of its own.
    const address = /^[a-z][a-z0-9+.-]*:/i.test(target) ? "#" : target;
    return (
      <a href={address} title={`Open ${resolved.path}`} onClick={open}>
        {children}
      </a>
    );
  }
  if (links && isAbsolutePath(target)) {
    return <span title="This file is outside the project and cannot be opened here">{children}</span>;
  }
  if (isWebAddress(target)) {
    return (
      <a href={target} target="_blank" rel="noreferrer noopener">
        {children}
      </a>
    );
  }
  return <span>{children}</span>;
}
