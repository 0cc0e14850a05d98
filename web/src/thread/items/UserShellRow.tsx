import { SquareTerminal } from "lucide-react";
import { memo, useRef, useState } from "react";
import type { ThreadItem } from "../../fold/types";
import { formatDuration } from "../../format/format";
import { useController } from "../../store/react";
import { Button, Spinner } from "../../ui";
import { OutputViewer } from "../output/OutputViewer";
import { storedOutput } from "../output/storedOutput";
import { CollapsibleRow } from "./CollapsibleRow";
import type { ItemActions } from "./itemActions";
import { failedStatuses } from "./lastOutputLine";

export function AskToRunButton({ sessionId, command }: { sessionId: string; command: string }) {
  const controller = useController<ItemActions>();
  const [pending, setPending] = useState(false);
  const inFlight = useRef(false);
  const ask = async () => {
    if (inFlight.current) return;
    inFlight.current = true;
    setPending(true);
    try {
      await controller.askToRun(sessionId, command);
    } finally {
      inFlight.current = false;
      setPending(false);
    }
  };
  return (
    <Button size="sm" variant="secondary" loading={pending} onClick={() => void ask()}>
      Ask Muse to run it
    </Button>
  );
}

export const UserShellRow = memo(function UserShellRow({ item, sessionId = null }: { item: ThreadItem; sessionId?: string | null }) {
  const exitCode = typeof item.exitCode === "number" ? item.exitCode : null;
  const failed = (exitCode !== null && exitCode !== 0) || failedStatuses.has(item.status);
  const running = item.status === "inProgress";
  const command = typeof item.commandText === "string" && item.commandText !== "" ? item.commandText : null;
  const output = typeof item.visibleOutput === "string" ? item.visibleOutput : "";
  const duration = typeof item.durationMs === "number" ? item.durationMs : null;

  let trailing: React.ReactNode = null;
  if (running) trailing = <Spinner size={12} label="Running" />;
  else if (exitCode !== null && exitCode !== 0) trailing = <span className="text-danger-text">Exit {exitCode}</span>;
  else if (failed) trailing = <span className="text-danger-text">Not run</span>;
  else if (duration !== null) trailing = <span className="text-subtle">{formatDuration(duration)}</span>;

  const sandboxed = failed && /shell sandbox is unavailable/i.test(output);
  return (
    <CollapsibleRow
      icon={<SquareTerminal size={14} aria-hidden />}
      label="You ran"
      chip={command ?? "a command"}
      mono
      tone={failed ? "danger" : "default"}
      trailing={trailing}
      initiallyOpen
      body={
        <>
          <OutputViewer text={output} truncated={item.truncated === true} stored={storedOutput(item, sessionId)} />
          {sandboxed && (
            <div className="flex flex-col items-start gap-2 text-xs text-muted">
              <p>
                Muse can't sandbox <code className="rounded bg-active px-1 font-mono">!</code> commands when Varquel hosts it, so
                this one never started. The agent's own shell works.
              </p>
              {sessionId && command && <AskToRunButton sessionId={sessionId} command={command} />}
            </div>
          )}
        </>
      }
    />
  );
});
