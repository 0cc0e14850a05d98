import { useState } from "react";
import { formatMoney } from "../../catalog/catalog";
import type { ThreadItem } from "../../fold/types";
import { Modal } from "../../ui";
import { isPlainObject } from "../tools/toolKind";

const acceptedImage = /^data:image\/(png|jpeg|webp);base64,[A-Za-z0-9+/=\s]*$/i;

/** The image type of an accepted data address (png, jpeg or webp), or null. */
export function generatedImageType(url: unknown): string | null {
  if (typeof url !== "string") return null;
  const match = acceptedImage.exec(url);
  return match ? match[1].toLowerCase() : null;
}

export function GeneratedImage({ item }: { item: ThreadItem }) {
  const [open, setOpen] = useState(false);
  const running = item.status === "inProgress";
  const url = typeof item.imageUrl === "string" ? item.imageUrl : "";
  const type = generatedImageType(url);
  const text = typeof item.text === "string" && item.text !== "" ? item.text : null;
  if (type === null) {
    return (
      <p className="enter-up text-sm text-muted">
        {running ? "Generating image…" : `Image generation failed${text !== null ? `: ${text}` : "."}`}
      </p>
    );
  }
  const alt = text ?? "Generated image";
  const cost = isPlainObject(item.usage) ? item.usage.cost : undefined;
  return (
    <div className="enter-up flex max-w-[640px] flex-col items-start gap-1.5">
      <button type="button" aria-label="Expand generated image" onClick={() => setOpen(true)} className="overflow-hidden rounded-xl">
        <img src={url} alt={alt} className="max-h-[520px] max-w-full object-contain" />
      </button>
      <div className="flex items-center gap-3 text-xs text-subtle">
        {running && <span>Generating…</span>}
        <a href={url} download={`ostravine-image.${type === "jpeg" ? "jpg" : type}`} className="hover:text-fg">
          Download
        </a>
        {typeof cost === "number" && Number.isFinite(cost) && cost >= 0 && <span>OpenRouter cost: {formatMoney(cost, "USD")}</span>}
      </div>
      <Modal open={open} onOpenChange={setOpen} title="Generated image" hideTitle bare className="top-[4vh] w-[min(960px,calc(100%-32px))] p-2">
        <img src={url} alt={alt} className="mx-auto max-h-[88vh] max-w-full object-contain" />
      </Modal>
    </div>
  );
}
