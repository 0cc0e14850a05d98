import { Download, RefreshCw, RotateCcw } from "lucide-react";
import { selectUpdates, updateStatusText } from "../desktop";
import type { UpdateOps } from "../desktop/controllerOps";
import { useController, useNow, useStore } from "../store/react";
import { Button, classNames, Toggle } from "../ui";
import { SettingsRow, SettingsSection } from "./SettingsLayout";

export const SETTINGS_CLOCK_MS = 60_000;

/** The update manager's state and settings; nothing while no update manager is attached. */
export function UpdatesSection() {
  const controller = useController<UpdateOps>();
  const updates = useStore(selectUpdates);
  const autoUpdate = useStore((s) => s.prefs.autoUpdate);
  const paused = useStore((s) => s.prefs.updatesPaused);
  const now = useNow(SETTINGS_CLOCK_MS, updates !== null);
  if (updates === null) return null;
  const { status } = updates;
  const working = status === "checking" || status === "downloading" || status === "installing";
  return (
    <SettingsSection title="Updates">
      <SettingsRow label={`Ostravine ${updates.currentVersion ?? ""}`.trim()} description={updateStatusText(updates, { autoUpdate, paused }, now)}>
        {status === "ready" && (
          <Button size="sm" variant="accent" onClick={() => void controller.restartToUpdate()}>
            <RotateCcw size={13} aria-hidden /> Restart to update
          </Button>
        )}
        {status === "available" && (
          <Button size="sm" onClick={() => void controller.downloadUpdate()}>
            <Download size={13} aria-hidden /> Download
          </Button>
        )}
        <Button size="sm" disabled={working} onClick={() => void controller.checkForUpdates()}>
          <RefreshCw size={13} aria-hidden className={classNames(status === "checking" && "animate-spin motion-reduce:animate-none")} /> Check now
        </Button>
      </SettingsRow>
      {updates.error && <SettingsRow label="Last error" description={updates.error} />}
      <SettingsRow label="Automatic updates" description="Download new versions in the background and install them when Ostravine closes.">
        <Toggle label="Automatic updates" checked={autoUpdate} onChange={(on) => controller.setAutoUpdate(on)} />
      </SettingsRow>
      <SettingsRow label="Pause updates" description="No checking, downloading or installing until you resume.">
        <Toggle label="Pause updates" checked={paused} onChange={(on) => controller.setUpdatesPaused(on)} />
      </SettingsRow>
    </SettingsSection>
  );
}
