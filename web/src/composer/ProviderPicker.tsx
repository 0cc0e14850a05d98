import { Boxes } from "lucide-react";
import { isProviderId, providerCatalog } from "../catalog/catalog";
import type { Controller } from "../controller";
import { useController, useStore } from "../store/react";
import { MenuContent, MenuItem, MenuLabel, MenuRadioGroup, MenuRadioItem, MenuRoot, MenuSeparator, MenuTrigger } from "../ui";
import { currentProvider } from "./models";
import { PickerButton } from "./PickerButton";

export interface PickerProps {
  sessionId: string | null;
  side: "top" | "bottom";
}

export function ProviderPicker({ sessionId, side }: PickerProps) {
  const controller = useController<Controller>();
  const provider = useStore((s) => currentProvider(s, sessionId));
  const row = providerCatalog.find((p) => p.id === provider);
  const choose = (value: string) => {
    if (!isProviderId(value) || value === provider) return;
    if (sessionId !== null) controller.openHandoff(sessionId, value);
    else controller.setProvider(value);
  };
  return (
    <MenuRoot>
      <MenuTrigger asChild>
        {/* The name begins with what the button shows, so a spoken command that reads it finds the button. */}
        <PickerButton aria-label={`Provider: ${row?.name ?? provider}`} icon={<Boxes size={14} />} label={row?.name ?? provider} />
      </MenuTrigger>
      <MenuContent side={side} className="w-[280px]">
        <MenuLabel>Provider</MenuLabel>
        <MenuRadioGroup value={provider} onValueChange={choose}>
          {providerCatalog.map((p) => (
            <MenuRadioItem key={p.id} value={p.id} label={p.name} description={p.detail} />
          ))}
        </MenuRadioGroup>
        {sessionId !== null && (
          <p className="px-2 py-1.5 text-xs text-muted">Switch providers with a reviewed context handoff, or start fresh.</p>
        )}
        <MenuSeparator />
        <MenuItem onSelect={() => controller.navigate({ kind: "settings" })}>Manage connections</MenuItem>
      </MenuContent>
    </MenuRoot>
  );
}
