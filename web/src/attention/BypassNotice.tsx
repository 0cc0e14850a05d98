import { ShieldCheck } from "lucide-react";
import type { Controller } from "../controller";
import { useController, useStore } from "../store/react";
import { Button } from "../ui";
import { bypassCanAct } from "./approvals";

/** Shown while the thread's approvals are answered automatically, with the way to stop it. */
export function BypassNotice({ sessionId }: { sessionId: string }) {
  const controller = useController<Controller>();
  const scope = useStore((s) => {
    if (!bypassCanAct(sessionId, s.sessions[sessionId]?.mode, s.threads[sessionId]?.readOnly ?? false)) return null;
    if (s.bypassThreads.includes(sessionId)) return "thread";
    return s.bypassAll ? "all" : null;
  });
  if (scope === null) return null;
  return (
    <div role="status" className="flex items-center gap-2 rounded-lg bg-warn-soft px-2.5 py-1.5 text-xs text-warn-text">
      <ShieldCheck size={14} aria-hidden />
      <span className="min-w-0 flex-1">
        {scope === "thread"
          ? "Answering this thread's approvals for you. Requests that add a rule still wait for you."
          : "Answering approvals for you in every Muse thread. Requests that add a rule still wait for you."}
      </span>
      <Button
        size="sm"
        variant="ghost"
        onClick={() => (scope === "thread" ? controller.setThreadBypass(sessionId, false) : controller.setBypassAll(false))}
      >
        Ask again
      </Button>
    </div>
  );
}
