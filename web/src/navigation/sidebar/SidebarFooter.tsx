import { BarChart3, RefreshCw, Settings } from "lucide-react";
import type { Environment } from "../../api/types";
import { agentInView } from "../../catalog/catalog";
import { useWorkspaceViews } from "../../app/viewSlots";
import type { Controller } from "../../controller/Controller";
import { useController, useStore } from "../../store/react";
import type { AppState, ConnectionState } from "../../store/state";
import { IconButton } from "../../ui/Button";
import { Tooltip } from "../../ui/Tooltip";
import { classNames } from "../../ui/classNames";
import { ThemeMenu } from "./ThemeMenu";

export interface ConnectionLine {
  tone: "warn" | "danger" | "ok";
  text: string;
  tooltip: string;
}

export function connectionLine(connection: ConnectionState, hostError: string | null, env: Environment | null): ConnectionLine {
  const version = env?.version ?? "";
  const tooltip = hostError ?? (env?.musePath ? `${env.musePath}  |  Varquel ${version}` : `Varquel ${version}`);
  if (connection === "lost") return { tone: "warn", text: "Reconnecting to Ostravine", tooltip };
  if (hostError) return { tone: "danger", text: "Provider needs attention", tooltip };
  if (env?.platform === "win32" && env.runtime !== "native") {
    return { tone: "ok", text: `Muse in WSL (${env.defaultDistro || "Ubuntu"})`, tooltip };
  }
  return { tone: "ok", text: "Local workspace", tooltip };
}

const dots = { warn: "bg-warn", danger: "bg-danger", ok: "bg-ok" } as const;
const lineOf = (s: AppState) => connectionLine(s.connection, s.hostError, s.env);
const sameLine = (a: ConnectionLine, b: ConnectionLine) => a.tone === b.tone && a.text === b.text && a.tooltip === b.tooltip;

export function SidebarFooter() {
  const controller = useController<Controller>();
  const line = useStore(lineOf, sameLine);
  const discovering = useStore((s) => s.discovering);
  const refreshLabel = useStore((s) => `Refresh threads from ${agentInView(s.route.kind === "thread" ? s.route.sessionId : null)}`);
  const { SidebarUsageChip, SidebarUpdatesButton } = useWorkspaceViews();
  return (
    <div className="flex h-11 shrink-0 items-center gap-0.5 border-t border-line px-2">
      <Tooltip label={line.tooltip} side="top">
        <span tabIndex={0} className="flex min-w-0 flex-1 items-center gap-2 rounded-md px-1.5 py-1 text-xs text-muted outline-none focus-visible:ring-2 focus-visible:ring-accent">
          <span aria-hidden className={classNames("size-1.5 shrink-0 rounded-full", dots[line.tone])} />
          <span className="truncate">{line.text}</span>
        </span>
      </Tooltip>
      <Tooltip label={refreshLabel} side="top">
        <IconButton label={refreshLabel} size="sm" disabled={discovering} onClick={() => void controller.discoverAll()}>
          <RefreshCw size={14} className={classNames(discovering && "animate-spin motion-reduce:animate-none")} />
        </IconButton>
      </Tooltip>
      {SidebarUsageChip && <SidebarUsageChip />}
      <Tooltip label="Usage and cost" side="top">
        <IconButton label="Usage and cost" size="sm" onClick={() => controller.navigate({ kind: "usage" })}>
          <BarChart3 size={14} />
        </IconButton>
      </Tooltip>
      <Tooltip label="Settings" side="top">
        <IconButton label="Settings" size="sm" onClick={() => controller.navigate({ kind: "settings" })}>
          <Settings size={14} />
        </IconButton>
      </Tooltip>
      {SidebarUpdatesButton && <SidebarUpdatesButton />}
      <ThemeMenu />
    </div>
  );
}
