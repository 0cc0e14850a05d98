import { Image as ImageIcon, Palette } from "lucide-react";
import { useState } from "react";
import type { Controller, ImageProvider } from "../controller";
import { providerOfSession } from "../catalog/catalog";
import type { AppState } from "../store/state";
import { useController, useStore } from "../store/react";
import { MenuContent, MenuItem, MenuLabel, MenuRadioGroup, MenuRadioItem, MenuRoot, MenuTrigger } from "../ui";
import { displayLabelOf, matchModels } from "./models";
import { ModelOptions } from "./ModelOptions";
import { ModelSearch } from "./ModelSearch";
import { PickerButton } from "./PickerButton";
import type { PickerProps } from "./ProviderPicker";

const imageProviders: ReadonlyArray<{ id: ImageProvider; name: string; detail: string }> = [
  { id: "codex", name: "ChatGPT Pro", detail: "Uses your Codex subscription" },
  { id: "quorvex", name: "Quorvex", detail: "Uses your prepaid Quorvex credits" },
  { id: "openrouter", name: "OpenRouter", detail: "Uses your own OpenRouter API key" },
];

export function imageProviderOf(state: AppState, sessionId: string | null): ImageProvider {
  if (sessionId === null) return state.prefs.imageProvider;
  const provider = providerOfSession(sessionId);
  return provider === "quorvex" || provider === "openrouter" ? provider : "codex";
}

export function ImagePicker({ sessionId, side }: PickerProps) {
  const controller = useController<Controller>();
  const provider = useStore((s) => imageProviderOf(s, sessionId));
  const modelId = useStore((s) => {
    const threadModel = sessionId ? s.sessions[sessionId]?.modelId : undefined;
    return threadModel || s.prefs.imageModelId;
  });
  const models = useStore((s) => s.models);
  const [query, setQuery] = useState("");
  const row = imageProviders.find((p) => p.id === provider)!;
  const current = models.find((m) => m.modelId === modelId);
  const shown = matchModels(models, query);
  return (
    <>
      <MenuRoot>
        <MenuTrigger asChild>
          <PickerButton aria-label={`Image provider: ${row.name}`} icon={<Palette size={14} />} label={row.name} />
        </MenuTrigger>
        <MenuContent side={side} className="w-[280px]">
          <MenuLabel>Provider</MenuLabel>
          <MenuRadioGroup
            value={provider}
            onValueChange={(value) => value !== provider && controller.setImageProvider(value as ImageProvider)}
          >
            {imageProviders.map((p) => (
              <MenuRadioItem key={p.id} value={p.id} label={p.name} description={p.detail} />
            ))}
          </MenuRadioGroup>
        </MenuContent>
      </MenuRoot>
      <MenuRoot>
        <MenuTrigger asChild>
          <PickerButton
            aria-label="Image model"
            icon={<ImageIcon size={14} />}
            label={provider === "codex" ? "Built-in image generation" : current ? displayLabelOf(current) : "Choose image model"}
          />
        </MenuTrigger>
        {provider === "codex" ? (
          <MenuContent side={side} className="w-[280px]">
            <MenuLabel>Model</MenuLabel>
            <MenuItem>Built-in image generation</MenuItem>
          </MenuContent>
        ) : (
          <MenuContent side={side} className="w-[330px]">
            <MenuLabel>{row.name} image model</MenuLabel>
            <ModelSearch label="Search image models" value={query} onChange={setQuery} />
            {shown.length > 0 ? (
              <MenuRadioGroup value={modelId ?? ""} onValueChange={(value) => void controller.setImageModel(value)}>
                <ModelOptions models={shown} provider={provider} />
              </MenuRadioGroup>
            ) : (
              <MenuItem onSelect={() => controller.navigate({ kind: "settings" })}>Set up {row.name} or refresh models in Settings</MenuItem>
            )}
          </MenuContent>
        )}
      </MenuRoot>
    </>
  );
}
