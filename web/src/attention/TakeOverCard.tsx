import { ArrowRightLeft } from "lucide-react";
import { agentName, providerOfSession } from "../catalog/catalog";
import { Button } from "../ui";

export interface TakeOverCardProps {
  sessionId: string;
  busy: boolean;
  onTakeOver: () => void;
}

/** Shown while another host holds the thread; taking over reloads it here. */
export function TakeOverCard({ sessionId, busy, onTakeOver }: TakeOverCardProps) {
  const agent = agentName(providerOfSession(sessionId));
  const title = `Open in another ${agent} session`;
  return (
    <section aria-label={title} className="flex items-center gap-3 rounded-xl bg-raised p-3 ring-1 ring-line">
      <ArrowRightLeft size={16} aria-hidden className="shrink-0 text-muted" />
      <div className="min-w-0 flex-1">
        <h3 className="text-sm font-semibold text-fg">{title}</h3>
        <p className="text-xs text-muted">
          Another host, usually the {agent} terminal, holds this thread. Close it there, then take over here.
        </p>
      </div>
      <Button size="sm" variant="primary" loading={busy} onClick={onTakeOver}>
        Take over
      </Button>
    </section>
  );
}
