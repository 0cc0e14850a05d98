import { Tooltip } from "../ui";

/** The small warning-coloured word "Contributor", optionally explained by a tooltip. */
export function ContributorBadge({ tooltip = false }: { tooltip?: boolean }) {
  const badge = (
    <span className="shrink-0 rounded bg-warn-soft px-1 text-[10px] font-semibold uppercase tracking-wide text-warn-text">Contributor</span>
  );
  return tooltip ? <Tooltip label="Your chats may be used to improve Meta's products">{badge}</Tooltip> : badge;
}
