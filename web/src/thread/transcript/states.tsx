// The transcript's own states: loading, nothing yet, and a load that failed.

import { AlertCircle } from "lucide-react";
import { agentName, providerOfSession } from "../../catalog/catalog";
import { Button } from "../../ui";
import { useThreadController } from "../ops";

export function ThreadSkeleton() {
  return (
    <div aria-busy="true" aria-label="Loading thread" role="status" className="flex flex-col gap-8">
      {[0, 1].map((i) => (
        <div key={i} className="flex flex-col gap-3">
          <div className="ml-auto h-10 w-[46%] rounded-2xl bg-hover" />
          <div className="h-3 w-[30%] rounded bg-hover" />
          <div className="h-3 w-[88%] rounded bg-hover" />
          <div className="h-3 w-[72%] rounded bg-hover" />
        </div>
      ))}
    </div>
  );
}

export function EmptyThread({ sessionId }: { sessionId: string }) {
  return (
    <div className="flex flex-col items-center gap-2 py-16 text-center">
      <h2 className="font-serif text-2xl text-fg">A clean slate</h2>
      <p className="max-w-sm text-sm text-muted">
        Describe the change you want. {agentName(providerOfSession(sessionId))} reads the project, runs what it needs, and asks before anything risky.
      </p>
    </div>
  );
}

export function LoadError({ sessionId, message }: { sessionId: string; message: string | null }) {
  const controller = useThreadController();
  return (
    <div role="alert" className="flex items-start gap-3 rounded-xl border border-line bg-raised p-4 shadow-card">
      <AlertCircle size={18} className="mt-0.5 shrink-0 text-danger" aria-hidden />
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <p className="text-sm font-medium text-fg">Could not open this thread</p>
        <p className="text-sm text-muted">{message || `${agentName(providerOfSession(sessionId))} did not answer.`}</p>
      </div>
      <Button variant="secondary" size="sm" onClick={() => void controller.loadThread(sessionId)}>
        Try again
      </Button>
    </div>
  );
}
