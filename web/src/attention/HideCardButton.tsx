import { EyeOff } from "lucide-react";
import { IconButton, Tooltip } from "../ui";

export function HideCardButton({ label, onHide }: { label: string; onHide: () => void }) {
  return (
    <Tooltip label={`${label}. Bring it back from the top bar.`}>
      <IconButton label={label} size="xs" onClick={onHide} className="text-subtle">
        <EyeOff size={13} aria-hidden />
      </IconButton>
    </Tooltip>
  );
}
