import { Cpu, RotateCw } from "lucide-react";
import { useState } from "react";
import type { Controller } from "../controller";
import { useController, useStore } from "../store/react";
import { MenuContent, MenuItem, MenuLabel, MenuRadioGroup, MenuRoot, MenuTrigger } from "../ui";
import { ContributorBadge } from "./ContributorBadge";
import { currentModelId, currentProvider, displayLabelOf, isContributorModel, matchModels, modelLabel } from "./models";
import { ModelOptions } from "./ModelOptions";
import { ModelSearch } from "./ModelSearch";
import { PickerButton } from "./PickerButton";
import type { PickerProps } from "./ProviderPicker";

/** More models than this get a search field. */
export const MODEL_SEARCH_THRESHOLD = 15;

export function ModelPicker({ sessionId, side }: PickerProps) {
  const controller = useController<Controller>();
  const open = useStore((s) => s.picker?.kind === "model");
  const models = useStore((s) => s.models);
  const modelsError = useStore((s) => s.modelsError);
  const provider = useStore((s) => currentProvider(s, sessionId));
  const modelId = useStore((s) => currentModelId(s, sessionId));
  const [query, setQuery] = useState("");
  const current = models.find((m) => m.modelId === modelId);
  const label = current ? displayLabelOf(current) : modelLabel(modelId);
  const contributor = current ? isContributorModel(current) : (modelId ?? "").toLowerCase().includes("contributor");
  const searching = models.length > MODEL_SEARCH_THRESHOLD;
  const shown = searching ? matchModels(models, query) : models;
  return (
    <MenuRoot open={open} onOpenChange={(next) => (next ? controller.setPicker("model") : controller.closePicker("model"))}>
      <MenuTrigger asChild>
        <PickerButton
          aria-label={`Model: ${label}`}
          icon={<Cpu size={14} />}
          label={label}
          after={contributor ? <ContributorBadge tooltip /> : undefined}
        />
      </MenuTrigger>
      <MenuContent side={side} className="w-[330px]">
        <MenuLabel>Model</MenuLabel>
        {searching && <ModelSearch label="Search models" value={query} onChange={setQuery} />}
        {models.length === 0 ? (
          modelsError !== null ? (
            <>
              <p className="px-2 py-1.5 text-xs text-danger-text">Models did not load: {modelsError}</p>
              <MenuItem
                icon={<RotateCw size={14} />}
                onSelect={(event) => {
                  event.preventDefault();
                  void controller.loadModels();
                }}
              >
                Try again
              </MenuItem>
            </>
          ) : (
            <MenuItem onSelect={() => controller.navigate({ kind: "settings" })}>Set up provider in Settings</MenuItem>
          )
        ) : (
          <MenuRadioGroup value={modelId ?? ""} onValueChange={(value) => void controller.setModel(value)}>
            <ModelOptions models={shown} provider={provider} />
          </MenuRadioGroup>
        )}
      </MenuContent>
    </MenuRoot>
  );
}
