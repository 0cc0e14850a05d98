import { useController, useStore } from "../store/react";
import { Toggle } from "../ui";
import type { SettingsHost } from "./host";
import { SettingsRow, SettingsSection } from "./SettingsLayout";

export function NotificationsTab() {
  const controller = useController<SettingsHost>();
  const on = useStore((s) => s.prefs.notifications);
  return (
    <SettingsSection title="Notifications">
      <SettingsRow
        label="Tell me when a thread needs me"
        description="A system notification when a thread asks for approval, asks a question, finishes, fails, or its goal stops moving. Only while this window is in the background."
      >
        <Toggle
          label="Notifications"
          checked={on}
          onChange={(next) => (next ? void controller.askToNotify() : controller.setPrefs({ notifications: false }))}
        />
      </SettingsRow>
    </SettingsSection>
  );
}
