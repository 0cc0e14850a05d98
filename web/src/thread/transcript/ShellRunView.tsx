import { SquareTerminal } from "lucide-react";
import type { ShellRun } from "../../api/types";
import { agentName, providerOfSession } from "../../catalog/catalog";
import { formatDuration } from "../../format/format";
import { Button, Tooltip } from "../../ui";
import { CodeBlock } from "../cards";
import { useThreadController } from "../ops";

/** A command the user ran in the project, which the agent has not seen. */
export function ShellRunView({ run, sessionId }: { run: ShellRun; sessionId: string }) {
  const controller = useThreadController();
  const output = run.output.trim();
  const agent = agentName(providerOfSession(sessionId));
  return (
    <section aria-label={`Command ${run.command}`} className="flex flex-col gap-2">
      <div className="flex min-h-8 flex-wrap items-center gap-2 text-sm">
        <SquareTerminal size={15} className="text-subtle" aria-hidden />
        <span className="font-medium text-fg">You ran</span>
        <code className="truncate rounded-md bg-hover px-1.5 py-0.5 font-mono text-xs text-fg">{run.command}</code>
        {run.exitCode !== 0 && <span className="text-xs text-danger-text">Exit {run.exitCode ?? "?"}</span>}
        {run.durationMs !== null && <span className="text-xs text-subtle">{formatDuration(run.durationMs)}</span>}
        <span className="flex-1" />
        <Tooltip label={`${agent} did not see this run; this sends it the command and its output`}>
          <Button variant="ghost" size="sm" onClick={() => void controller.sendShellOutput(sessionId, run)}>
            Send to {agent}
          </Button>
        </Tooltip>
      </div>
      {output !== "" && <CodeBlock language="text" code={run.truncated ? `[earlier output dropped]\n${output}` : output} />}
    </section>
  );
}
