import { Minus, Plus } from "lucide-react";
import { MAX_ZOOM, MIN_ZOOM } from "../app/viewOps";
import type { Preferences } from "../prefs/prefs";
import { useController, useStore } from "../store/react";
import { Button, IconButton, modKeyLabel, SegmentedControl, Toggle, Tooltip } from "../ui";
import type { SettingsHost } from "./host";
import { codeThemeOptions } from "./options";
import { SettingsRow, SettingsSection } from "./SettingsLayout";

export function AppearanceTab() {
  const controller = useController<SettingsHost>();
  const theme = useStore((s) => s.prefs.theme);
  const codeTheme = useStore((s) => s.prefs.codeTheme);
  const zoom = useStore((s) => s.prefs.zoom);
  const telemetry = useStore((s) => s.prefs.showTelemetry);
  return (
    <SettingsSection title="Appearance">
      <SettingsRow label="Theme" description="Light, dark, or whatever this device is set to.">
        <SegmentedControl<Preferences["theme"]>
          label="Theme"
          options={[
            { value: "system", label: "System" },
            { value: "light", label: "Light" },
            { value: "dark", label: "Dark" },
          ]}
          value={theme}
          onChange={(t) => controller.setTheme(t)}
        />
      </SettingsRow>
      <SettingsRow label="Code" description="Colours for code and diffs, independent of the app's own theme.">
        <SegmentedControl label="Code theme" options={[...codeThemeOptions]} value={codeTheme} onChange={(t) => controller.setCodeTheme(t)} />
      </SettingsRow>
      <SettingsRow
        label="Zoom"
        description={`How big the whole interface is. ${modKeyLabel} plus, ${modKeyLabel} minus and ${modKeyLabel} 0 adjust it anywhere; the percentage resets it.`}
      >
        <IconButton label="Zoom out" disabled={zoom <= MIN_ZOOM} onClick={() => controller.zoomOut()}>
          <Minus size={14} aria-hidden />
        </IconButton>
        <Tooltip label="Reset zoom to 100%">
          <Button variant="ghost" size="sm" className="w-14 tabular-nums" onClick={() => controller.resetZoom()}>
            {Math.round(zoom * 100)}%
          </Button>
        </Tooltip>
        <IconButton label="Zoom in" disabled={zoom >= MAX_ZOOM} onClick={() => controller.zoomIn()}>
          <Plus size={14} aria-hidden />
        </IconButton>
      </SettingsRow>
      <SettingsRow
        label="Session statistics"
        description="Telemetry pills above the composer: turns, speed and token usage for the open thread. Off by default."
      >
        <Toggle label="Session statistics" checked={telemetry} onChange={(on) => controller.setPrefs({ showTelemetry: on })} />
      </SettingsRow>
    </SettingsSection>
  );
}
