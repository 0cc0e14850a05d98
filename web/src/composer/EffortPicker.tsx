import { Brain, Info } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { ReasoningEffort } from "../api/types";
import { agentName } from "../catalog/catalog";
import type { Controller } from "../controller";
import { useController, useStore } from "../store/react";
import {
  MenuContent,
  MenuLabel,
  MenuRadioGroup,
  MenuRadioItem,
  MenuRoot,
  MenuTrigger,
  PixelField,
  PopoverContent,
  PopoverRoot,
  PopoverTrigger,
  Slider,
  Toggle,
  Tooltip,
  classNames,
} from "../ui";
import { currentEffort, currentProvider, effortLevels, effortPosition, MEDIUM_POSITION } from "./models";
import { PickerButton } from "./PickerButton";
import type { PickerProps } from "./ProviderPicker";

const ANTIGRAVITY_LEVELS = effortLevels.filter((l) => l.value === "low" || l.value === "medium" || l.value === "high");

export function EffortPicker({ sessionId, side }: PickerProps) {
  const provider = useStore((s) => currentProvider(s, sessionId));
  const effort = useStore((s) => currentEffort(s, provider));
  if (provider === "antigravity") return <AntigravityEffort effort={effort} side={side} />;
  return <EffortPopover effort={effort} side={side} agent={agentName(provider)} />;
}

function AntigravityEffort({ effort, side }: { effort: ReasoningEffort | null; side: "top" | "bottom" }) {
  const controller = useController<Controller>();
  const shown = effort === "low" || effort === "medium" || effort === "high" ? effort : "auto";
  return (
    <MenuRoot>
      <MenuTrigger asChild>
        <PickerButton
          aria-label={`Antigravity reasoning effort: ${shown === "auto" ? "Auto" : shown}`}
          icon={<Brain size={14} />}
          label={shown === "auto" ? "Auto" : shown}
        />
      </MenuTrigger>
      <MenuContent side={side} className="w-[280px]">
        <MenuLabel>Reasoning effort</MenuLabel>
        <MenuRadioGroup
          value={shown}
          onValueChange={(value) => controller.setEffort(value === "auto" ? null : (value as ReasoningEffort))}
        >
          <MenuRadioItem value="auto" label="Auto" description="Use this conversation’s CLI default." />
          {ANTIGRAVITY_LEVELS.map((l) => (
            <MenuRadioItem key={l.value} value={l.value} label={l.label} description={l.description} />
          ))}
        </MenuRadioGroup>
      </MenuContent>
    </MenuRoot>
  );
}

export function EffortPopover({ effort, side, agent = "Muse" }: { effort: ReasoningEffort | null; side: "top" | "bottom"; agent?: string }) {
  const controller = useController<Controller>();
  const open = useStore((s) => s.picker?.kind === "effort");
  const [remembered, setRemembered] = useState(MEDIUM_POSITION);
  const position = effortPosition(effort);
  const auto = position === null;
  const at = position ?? remembered;
  const level = effortLevels[at];
  const label = auto ? "Auto" : level.label;
  const max = !auto && level.value === "max";
  const body = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    // the popover opens with the focus on the slider's thumb, not on its first button
    const frame = requestAnimationFrame(() => body.current?.querySelector<HTMLElement>('[role="slider"]')?.focus());
    return () => cancelAnimationFrame(frame);
  }, [open]);
  return (
    <PopoverRoot open={open} onOpenChange={(next) => (next ? controller.setPicker("effort") : controller.closePicker("effort"))}>
      <PopoverTrigger asChild>
        <PickerButton aria-label={`Reasoning effort: ${label}`} icon={<Brain size={14} />} label={label} />
      </PopoverTrigger>
      <PopoverContent side={side} align="start" className="w-[300px]" keepFocus>
        <div ref={body}>
          <div className="flex items-center gap-1.5">
            <span className="font-medium">Effort</span>
            <span className={classNames("font-medium", max ? "text-accent-text" : "text-muted")}>{label}</span>
            <Tooltip label="Higher effort thinks longer for more thorough answers, but each turn takes more time.">
              <button type="button" aria-label="What effort does" className="ml-auto rounded p-0.5 text-subtle hover:text-fg">
                <Info size={14} />
              </button>
            </Tooltip>
          </div>
          <div className="mt-3 flex justify-between text-xs text-subtle">
            <span>Faster</span>
            <span>Smarter</span>
          </div>
          <Slider
            value={at}
            min={0}
            max={effortLevels.length - 1}
            step={1}
            label="Reasoning effort"
            valueText={(v) => effortLevels[v]?.label ?? ""}
            onChange={(v) => {
              setRemembered(v);
              controller.setEffort(effortLevels[v].value);
            }}
            className={classNames("effort-slider mt-1", auto && "opacity-50")}
            rangeClassName="effort-range"
          >
            {max ? (
              <PixelField className="absolute inset-0 text-accent" />
            ) : (
              effortLevels.map((_, i) => (
                <span
                  key={i}
                  aria-hidden
                  className="absolute top-1/2 size-0.5 -translate-x-1/2 -translate-y-1/2 rounded-full bg-subtle"
                  style={{ left: `${(i / (effortLevels.length - 1)) * 100}%` }}
                />
              ))
            )}
          </Slider>
          <p className="mt-2 text-xs text-muted">{auto ? `${agent} picks the effort for each turn` : level.description}</p>
          <label className="mt-3 flex items-center justify-between gap-2 text-sm">
            <span>Let {agent} decide</span>
            <Toggle
              label={`Let ${agent} decide`}
              checked={auto}
              onChange={(on) => controller.setEffort(on ? null : effortLevels[remembered].value)}
            />
          </label>
        </div>
      </PopoverContent>
    </PopoverRoot>
  );
}
