import { Check, RefreshCw } from "lucide-react";
import type { Environment } from "../../api/types";
import { AppMark } from "../../ui/AppMark";
import { Button } from "../../ui/Button";
import { classNames } from "../../ui/classNames";
import { CopyButton } from "../../ui/CopyButton";
import { useStore } from "../../store/react";
import { useAppController as useController } from "../useAppController";

export type StepState = "done" | "todo" | "unchecked";

export interface SetupStep {
  title: string;
  state: StepState;
  detail: string;
  command?: string;
}

/**
 * Where the Muse CLI's Windows install script lives, set at build time. Without it no install
 * command is offered: a piped-to-iex address must come from whoever builds the client, never a guess.
 */
export const museWindowsInstallUrl: string = (import.meta.env.VITE_MUSE_WINDOWS_INSTALL_URL as string | undefined) ?? "";

export function windowsInstallCommand(url: string): string | undefined {
  return url ? `irm ${url} | iex` : undefined;
}

/** The checklist's steps for an environment, in order. */
export function setupSteps(env: Environment, installUrl: string = museWindowsInstallUrl): SetupStep[] {
  const found = env.museFound === true;
  const foundAt = `Found at ${env.musePath ?? ""}.`;
  const install = found ? undefined : windowsInstallCommand(installUrl);
  const steps: SetupStep[] = [];
  if (env.platform === "win32") {
    if (env.runtime === "native" || env.wslAvailable === false) {
      steps.push({
        title: "Muse for Windows",
        state: found ? "done" : "todo",
        detail: found
          ? foundAt
          : "Install Muse from PowerShell. No WSL needed. Already use Muse inside WSL? Set WSL up and Varquel uses it there.",
        command: install,
      });
    } else {
      steps.push({
        title: "WSL2 with a Linux distro",
        state: "done",
        detail: `Using ${env.defaultDistro || "your default distro"}.`,
      });
      steps.push({
        title: "The Muse CLI",
        state: found ? "done" : "todo",
        detail: found
          ? foundAt
          : `Install Muse for Windows from PowerShell (no WSL needed), or install it inside ${env.defaultDistro || "your WSL distro"}.`,
        command: install,
      });
    }
  } else {
    steps.push({
      title: "The Muse CLI",
      state: found ? "done" : "todo",
      detail: found ? foundAt : "Install Muse so the muse command is on your PATH.",
    });
  }
  steps.push({
    title: "Signed in to Muse",
    state: "unchecked",
    detail: "Run this once in a terminal. Varquel uses your own login and never sees your credentials.",
    command: "muse login",
  });
  return steps;
}

const badgeLabel: Record<StepState, string> = { done: "Done", todo: "Needs attention", unchecked: "Check yourself" };

function StepBadge({ state, number }: { state: StepState; number: number }) {
  return (
    <span
      role="img"
      aria-label={badgeLabel[state]}
      className={classNames(
        "flex size-6 shrink-0 items-center justify-center rounded-full text-xs font-semibold",
        state === "done" && "bg-ok text-white",
        state === "todo" && "bg-warn-soft text-warn-text",
        state === "unchecked" && "bg-active text-muted",
      )}
    >
      {state === "done" ? <Check size={14} strokeWidth={2.5} /> : number}
    </span>
  );
}

export function SetupChecklist() {
  const controller = useController();
  const env = useStore((s) => s.env);
  const booting = useStore((s) => s.boot === "loading");
  if (!env) return null;
  const steps = setupSteps(env);
  return (
    <div className="size-full overflow-y-auto bg-bg px-6 py-12">
      <div className="mx-auto flex min-h-full w-full max-w-[560px] flex-col justify-center">
        <AppMark size={40} />
        <h1 className="mt-5 text-2xl font-semibold tracking-[-0.01em]">Set up Muse</h1>
        <p className="mt-1 text-base text-muted">
          Varquel drives the Muse Code CLI on this computer. Finish these steps, then check again.
        </p>
        <ol className="mt-6 flex flex-col gap-2.5">
          {steps.map((step, index) => (
            <li key={step.title} className="flex gap-3 rounded-xl bg-raised p-4 shadow-card">
              <StepBadge state={step.state} number={index + 1} />
              <div className="min-w-0 flex-1">
                <div className="font-medium">{step.title}</div>
                <p className="mt-0.5 text-sm text-muted [overflow-wrap:anywhere]">{step.detail}</p>
                {step.command && (
                  <div className="mt-2.5 flex items-center gap-2 rounded-lg bg-sunken py-1 pr-1 pl-3">
                    <code className="min-w-0 flex-1 truncate text-xs">{step.command}</code>
                    <CopyButton text={step.command} label="Copy command" />
                  </div>
                )}
              </div>
            </li>
          ))}
        </ol>
        <div className="mt-6">
          <Button variant="primary" loading={booting} onClick={() => void controller.retryBoot()}>
            {!booting && <RefreshCw size={14} />}
            Check again
          </Button>
        </div>
      </div>
    </div>
  );
}
