import { Download, Pause, Play } from "lucide-react";
import { useController, useNow, useStore } from "../store/react";
import { IconButton } from "../ui/Button";
import { MenuCheckboxItem, MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "../ui/Menu";
import { Tooltip } from "../ui/Tooltip";
import { classNames } from "../ui/classNames";
import type { UpdateOps } from "./controllerOps";
import { updateStatusText } from "./updates";
import type { UpdateState } from "./updates";

/** The store's update state, present only when an update manager exists. */
export const selectUpdates = (s: { updates: unknown }): UpdateState | null => (s.updates ?? null) as UpdateState | null;

function updatesTooltip(state: UpdateState): string {
  const v = state.update?.version ?? "";
  if (state.status === "ready") return `Varquel ${v} is ready to install`;
  if (state.status === "available" || state.status === "downloading") return `Varquel ${v} is available`;
  return "Updates";
}

/** The sidebar footer's updates button and its menu; nothing while no updater is attached. */
export function UpdatesPopover() {
  const controller = useController<UpdateOps>();
  const updates = useStore(selectUpdates);
  const autoUpdate = useStore((s) => s.prefs.autoUpdate);
  const paused = useStore((s) => s.prefs.updatesPaused);
  const now = useNow(60_000, updates !== null);
  if (updates === null) return null;
  const v = updates.update?.version ?? "";
  const { status } = updates;
  const dot = status === "available" || status === "downloading" || status === "ready";
  const downloadingPercent =
    status === "downloading" && updates.progress !== null ? Math.round(updates.progress * 100) : null;
  return (
    <MenuRoot>
      <Tooltip label={updatesTooltip(updates)} side="top">
        <MenuTrigger asChild>
          <IconButton label="Updates" className="relative">
            <Download size={15} aria-hidden />
            {dot && (
              <span
                aria-hidden
                data-update-dot
                className={classNames(
                  "absolute top-1 right-1 size-1.5 rounded-full",
                  status === "ready" ? "bg-accent" : "bg-accent/50",
                )}
              />
            )}
          </IconButton>
        </MenuTrigger>
      </Tooltip>
      <MenuContent side="top" align="start" className="w-[290px]">
        <div className="px-2 py-1.5">
          <p className="text-sm font-medium text-fg">Varquel {updates.currentVersion ?? ""}</p>
          <p className="text-xs text-muted">{updateStatusText(updates, { autoUpdate, paused }, now)}</p>
          {downloadingPercent !== null && (
            <progress className="mt-2 h-1 w-full accent-accent" max={100} value={downloadingPercent} />
          )}
          {updates.error && <p className="mt-1 text-xs text-danger-text">{updates.error}</p>}
        </div>
        <MenuSeparator />
        {status === "ready" && <MenuItem onSelect={() => void controller.restartToUpdate()}>Restart to update</MenuItem>}
        {status === "available" && (
          <MenuItem onSelect={() => void controller.downloadUpdate()}>Download version {v}</MenuItem>
        )}
        <MenuItem
          disabled={status === "checking" || status === "downloading" || status === "installing"}
          onSelect={() => void controller.checkForUpdates()}
        >
          Check for updates
        </MenuItem>
        <MenuSeparator />
        <MenuCheckboxItem
          checked={autoUpdate}
          onChange={(on) => controller.setAutoUpdate(on)}
          description="Download new versions in the background and install them when Varquel closes"
        >
          Automatic updates
        </MenuCheckboxItem>
        <MenuItem
          icon={paused ? <Play size={14} /> : <Pause size={14} />}
          onSelect={() => controller.setUpdatesPaused(!paused)}
        >
          {paused ? "Resume updates" : "Pause updates"}
        </MenuItem>
      </MenuContent>
    </MenuRoot>
  );
}
