import { useState } from "react";
import { useController, useStore } from "../store/react";
import { bypassConfirmation, Confirmation } from "../composer/PermissionsPicker";
import { Button, Toggle } from "../ui";
import type { SettingsHost } from "./host";
import { armedThreadsLabel } from "./options";
import { InfoRow, SettingsRow, SettingsSection } from "./SettingsLayout";
import { UpdatesSection } from "./UpdatesSection";

function museRuns(env: { runtime?: string; wslAvailable?: boolean; defaultDistro?: string | null }): string {
  if (env.runtime === "native") return "Natively on Windows";
  return `In WSL${env.wslAvailable && env.defaultDistro ? ` (${env.defaultDistro})` : ""}`;
}

export function AdvancedTab() {
  const controller = useController<SettingsHost>();
  const bypassAll = useStore((s) => s.bypassAll);
  const armed = useStore((s) => s.bypassThreads.length);
  const env = useStore((s) => s.env);
  const [confirm, setConfirm] = useState(false);
  return (
    <div className="flex flex-col gap-6">
      <SettingsSection title="Approvals">
        <SettingsRow
          label="Answer approvals for me"
          description={
            bypassAll
              ? "Every Muse request is allowed once without showing you the command. Off when Ostravine closes."
              : "Answers Muse approvals for you until Ostravine closes. Codex and OpenRouter keep their own approval policies."
          }
        >
          <Toggle
            label="Answer approvals for me"
            checked={bypassAll}
            onChange={(on) => (on ? setConfirm(true) : controller.setBypassAll(false))}
          />
        </SettingsRow>
        {armed > 0 && (
          <SettingsRow label={armedThreadsLabel(armed)} description="Armed from an approval card.">
            <Button size="sm" onClick={() => controller.clearThreadBypass()}>
              Ask again in all threads
            </Button>
          </SettingsRow>
        )}
      </SettingsSection>

      <UpdatesSection />

      <SettingsSection title="Environment">
        <InfoRow label="Ostravine" value={env?.version || "Unknown"} />
        <InfoRow label="Platform" value={env?.platform || "Unknown"} />
        {env?.platform === "win32" && <InfoRow label="Muse runs" value={museRuns(env)} />}
        <InfoRow label="Muse" value={env?.musePath || (env?.museFound ? "Found" : "Not found")} />
        <InfoRow label="Sessions" value={env?.persistent ? "Kept on disk" : "In memory only"} />
      </SettingsSection>

      <Confirmation
        {...bypassConfirmation}
        description="Every approval Muse raises, in any thread, is allowed once without showing you the command first. Muse asks about the commands it could not resolve, so these are the ones nothing else has checked. This lasts until you close Ostravine."
        open={confirm}
        onClose={() => setConfirm(false)}
        onConfirm={() => {
          setConfirm(false);
          controller.setBypassAll(true);
        }}
      />
    </div>
  );
}
