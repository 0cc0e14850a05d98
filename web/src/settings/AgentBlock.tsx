import { Check, ExternalLink } from "lucide-react";
import { providerCatalog } from "../catalog/catalog";
import type { ProviderStatus } from "../store/state";
import { Button } from "../ui";
import { AllowanceBox } from "./AllowanceBox";
import { cliStatusText, cliVerified, httpsUrl, setupOf } from "./providerText";

export const MUSE_TEST_PROMPT = "Reply with exactly: Connection verified. Do not use tools or access any files.";

export interface AgentBlockProps {
  id: "codex" | "muse" | "antigravity";
  status: ProviderStatus | undefined;
  now: number;
  busy: boolean;
  onSetup: (status: ProviderStatus, action: "install" | "login") => void;
  onTestChat: () => void;
}

/** One command-line agent: its status line, allowance, set-up and the manual commands. */
export function AgentBlock({ id, status, now, busy, onSetup, onTestChat }: AgentBlockProps) {
  const row = providerCatalog.find((p) => p.id === id)!;
  const setup = setupOf(status);
  const docs = httpsUrl(setup?.docsUrl);
  const hasAllowance = status?.allowance !== undefined && status.allowance !== null;
  return (
    <div className="flex flex-col gap-2.5 px-4 py-4" data-provider={id}>
      <div>
        <h3 className="text-sm font-semibold">{row.name}</h3>
        <p className="text-xs text-muted">{status?.detail ?? row.detail}</p>
      </div>
      <p className="flex items-center gap-1.5 text-sm">
        {cliVerified(status) && <Check size={14} className="text-ok-text" aria-label="Verified" />}
        {cliStatusText(status, now)}
      </p>
      {status && hasAllowance ? (
        <AllowanceBox status={status} now={now} />
      ) : setup?.installed ? (
        <p className="text-xs text-muted">
          {id === "muse"
            ? "No allowance reading yet. Muse reports rolling and weekly usage after a successful request."
            : "Allowance unavailable. Refresh to retry; no usage percentage has been estimated."}
        </p>
      ) : null}
      {status && setup && (
        <div className="flex flex-wrap items-center gap-2">
          <Button size="sm" disabled={busy} onClick={() => onSetup(status, setup.installed ? "login" : "install")}>
            {setup.installed ? "Sign in" : "Install & sign in"}
          </Button>
          {docs && (
            <a href={docs} target="_blank" rel="noreferrer noopener" className="inline-flex items-center gap-1 text-sm text-accent-text hover:underline">
              Setup guide <ExternalLink size={12} aria-hidden />
            </a>
          )}
        </div>
      )}
      {id === "muse" && setup?.installed && (
        <div className="flex flex-col items-start gap-1">
          <Button size="sm" disabled={busy} onClick={onTestChat}>
            Verify with test chat
          </Button>
          <p className="text-xs text-subtle">Opens a new Muse chat and sends a short test. Uses subscription allowance and selects Muse for new chats.</p>
        </div>
      )}
      {id === "antigravity" && (
        <p className="text-xs text-subtle">
          Workspace file edits may run without individual approval. Shell commands requiring approval are denied in headless mode.
        </p>
      )}
      {setup && (
        <details className="text-xs">
          <summary className="cursor-pointer text-muted">Manual setup commands</summary>
          <pre className="mt-1.5 overflow-x-auto rounded-md bg-sunken p-2 font-mono text-[11px]">
            {setup.installed ? setup.loginCommand : [setup.installCommand, setup.loginCommand].join("\n")}
          </pre>
        </details>
      )}
    </div>
  );
}
