import { providerOfSession } from "../catalog/catalog";
import type { Route } from "../store/routes";
import { useNow, useStore } from "../store/react";
import { Tooltip } from "../ui";
import { usageChipText } from "./usageChipText";
import { useProviderStatuses, type ProviderStatusHost } from "./useProviderStatuses";

interface ChipHost extends ProviderStatusHost {
  navigate(route: Route): void;
}

/** The sidebar footer's allowance reading of the provider in use; opens the usage page. */
export function UsageChip() {
  const { controller, statuses } = useProviderStatuses<ChipHost>();
  const provider = useStore((s) => (s.route.kind === "thread" ? providerOfSession(s.route.sessionId) : s.prefs.provider));
  const now = useNow(60_000);
  const { text, tooltip } = usageChipText(provider, statuses.find((s) => s.id === provider), now);
  return (
    <Tooltip label={tooltip} side="top">
      <button
        type="button"
        aria-label={`${text}. ${tooltip}`}
        onClick={() => controller.navigate({ kind: "usage" })}
        className="h-7 max-w-[200px] truncate rounded-md px-2 text-xs text-muted transition-colors duration-100 hover:bg-hover hover:text-fg"
      >
        {text}
      </button>
    </Tooltip>
  );
}
