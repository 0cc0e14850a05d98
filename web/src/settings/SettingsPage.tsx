import { useState } from "react";
import { classNames } from "../ui";
import { AdvancedTab } from "./AdvancedTab";
import { AppearanceTab } from "./AppearanceTab";
import { ConnectionsSection } from "./ConnectionsSection";
import { DefaultsTab } from "./DefaultsTab";
import { NotificationsTab } from "./NotificationsTab";
import { settingsTabs, type SettingsTab } from "./options";
import { PageFrame } from "./PageFrame";

const tabViews: Readonly<Record<SettingsTab, () => JSX.Element>> = {
  Connections: ConnectionsSection,
  Defaults: DefaultsTab,
  Appearance: AppearanceTab,
  Notifications: NotificationsTab,
  Advanced: AdvancedTab,
};

/** Every user setting of the client, in five tabs. */
export function SettingsPage() {
  const [tab, setTab] = useState<SettingsTab>("Connections");
  const View = tabViews[tab];
  return (
    <PageFrame title="Settings" subtitle="Saved on this device. Provider and model defaults apply to new threads." maxWidth="max-w-[720px]">
      <nav aria-label="Settings sections" className="-mt-2 flex gap-1 overflow-x-auto border-b border-line">
        {settingsTabs.map((name) => (
          <button
            key={name}
            type="button"
            aria-current={name === tab ? "page" : undefined}
            onClick={() => setTab(name)}
            className={classNames(
              "-mb-px shrink-0 border-b-2 px-3 py-2 text-sm font-medium transition-colors duration-150",
              name === tab ? "border-accent text-fg" : "border-transparent text-muted hover:text-fg",
            )}
          >
            {name}
          </button>
        ))}
      </nav>
      <View />
    </PageFrame>
  );
}
