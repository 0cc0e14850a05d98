import { useMemo } from "react";
import { useStore } from "../../store/react";
import { routeToHash } from "../../store/routes";
import { useThreadController } from "../ops";
import { handoffLinks } from "./handoff";

export function HandoffLinks({ sessionId }: { sessionId: string }) {
  const controller = useThreadController();
  const continuations = useStore((s) => s.prefs.continuations);
  const links = useMemo(() => handoffLinks(sessionId, continuations), [sessionId, continuations]);
  if (links.length === 0) return null;
  return (
    <nav aria-label="Conversation handoffs" className="flex items-center gap-4 border-b border-line px-4 py-1.5 text-xs">
      {links.map((link) => (
        <a
          key={link.sessionId}
          href={routeToHash({ kind: "thread", sessionId: link.sessionId })}
          className="font-medium text-accent-text hover:underline"
          onClick={(e) => {
            e.preventDefault();
            controller.navigate({ kind: "thread", sessionId: link.sessionId });
          }}
        >
          {link.label}
        </a>
      ))}
    </nav>
  );
}
