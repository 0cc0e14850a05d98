import { Monitor, Moon, Sun } from "lucide-react";
import type { Controller } from "../../controller/Controller";
import type { CodeTheme } from "../../prefs/prefs";
import { codeThemeOptions } from "../../settings/options";
import { useController, useStore } from "../../store/react";
import { IconButton } from "../../ui/Button";
import { MenuContent, MenuLabel, MenuRadioGroup, MenuRadioItem, MenuRoot, MenuSeparator, MenuTrigger } from "../../ui/Menu";
import { Tooltip } from "../../ui/Tooltip";

const codeThemes: readonly CodeTheme[] = codeThemeOptions.map((o) => o.value);

const themeIcons = { system: Monitor, light: Sun, dark: Moon } as const;

export function ThemeMenu() {
  const controller = useController<Controller>();
  const theme = useStore((s) => s.prefs.theme);
  const codeTheme = useStore((s) => s.prefs.codeTheme);
  const Icon = themeIcons[theme] ?? Monitor;
  return (
    <MenuRoot>
      <Tooltip label="Theme">
        <MenuTrigger asChild>
          <IconButton label="Theme" size="sm">
            <Icon size={15} />
          </IconButton>
        </MenuTrigger>
      </Tooltip>
      <MenuContent side="top" align="end" className="min-w-40">
        <MenuRadioGroup
          value={theme}
          onValueChange={(value) => controller.setTheme(value === "light" || value === "dark" ? value : "system")}
        >
          <MenuRadioItem value="system" label="System" icon={<Monitor size={14} />} />
          <MenuRadioItem value="light" label="Light" icon={<Sun size={14} />} />
          <MenuRadioItem value="dark" label="Dark" icon={<Moon size={14} />} />
        </MenuRadioGroup>
        <MenuSeparator />
        <MenuLabel>Code</MenuLabel>
        <MenuRadioGroup
          value={codeTheme}
          onValueChange={(value) => controller.setCodeTheme(codeThemes.includes(value as CodeTheme) ? (value as CodeTheme) : "varquel")}
        >
          {codeThemeOptions.map(({ value, label }) => (
            <MenuRadioItem
              key={value}
              value={value}
              label={label}
              icon={<span aria-hidden className={`code-swatch-${value} size-2.5 rounded-[3px]`} />}
            />
          ))}
        </MenuRadioGroup>
      </MenuContent>
    </MenuRoot>
  );
}
