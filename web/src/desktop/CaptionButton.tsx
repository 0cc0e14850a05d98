import type { LucideIcon } from "lucide-react";
import { Tooltip } from "../ui/Tooltip";
import { classNames } from "../ui/classNames";

export type CaptionTone = "plain" | "close";

const tones: Record<CaptionTone, string> = {
  plain: "hover:bg-hover",
  close: "hover:bg-caption-close hover:text-white",
};

export interface CaptionButtonProps {
  label: string;
  icon: LucideIcon;
  tone?: CaptionTone;
  onClick: () => void;
}

/** One window control: 46 px wide, as high as its group, out of the Tab order. */
export function CaptionButton({ label, icon: Icon, tone = "plain", onClick }: CaptionButtonProps) {
  return (
    <Tooltip label={label}>
      <button
        type="button"
        tabIndex={-1}
        aria-label={label}
        data-no-drag
        // Like the system's own caption buttons, a press never takes the focus from the page.
        onMouseDown={(event) => event.preventDefault()}
        onClick={onClick}
        className={classNames(
          "inline-flex h-full w-[46px] items-center justify-center transition-colors duration-100 motion-reduce:transition-none",
          tones[tone],
        )}
      >
        <Icon size={10} strokeWidth={1.5} absoluteStrokeWidth aria-hidden />
      </button>
    </Tooltip>
  );
}
