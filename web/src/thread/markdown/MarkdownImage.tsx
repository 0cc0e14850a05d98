import { isWebAddress } from "./MarkdownLink";
import { useFileLinks } from "./FileLinkContext";

/** An inline image carried in the text itself. */
export function isDataImage(source: string): boolean {
  return /^data:image\/[a-z0-9.+-]+[;,]/i.test(source.trim());
}

/**
 * Images load only from data addresses and from workspace files through the server's raw address;
 * any other source is shown as a link, so agent text cannot make the page fetch from elsewhere.
 */
export function MarkdownImage({ src, alt }: { src?: string; alt?: string }) {
  const links = useFileLinks();
  const source = src ?? "";
  const url = isDataImage(source) ? source : source !== "" && links ? links.imageUrl(source) : null;
  if (url === null) {
    const label = alt || source || "image";
    return isWebAddress(source) ? (
      <a href={source} target="_blank" rel="noreferrer noopener">
        {label}
      </a>
    ) : (
      <span>{label}</span>
    );
  }
  return <img src={url} alt={alt ?? ""} loading="lazy" className="max-w-full rounded-lg" />;
}
