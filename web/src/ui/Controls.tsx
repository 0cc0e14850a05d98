import * as RadixSlider from "@radix-ui/react-slider";
import * as RadixSwitch from "@radix-ui/react-switch";
import type { ReactNode } from "react";
import { classNames } from "./classNames";
import { Tooltip } from "./Tooltip";

export interface ToggleProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  disabled?: boolean;
  className?: string;
}

/** An on/off switch with an accessible label. */
export function Toggle({ checked, onChange, label, disabled, className }: ToggleProps) {
  return (
    <RadixSwitch.Root
      checked={checked}
      onCheckedChange={onChange}
      disabled={disabled}
      aria-label={label}
      className={classNames(
        "relative inline-flex h-5 w-9 shrink-0 items-center rounded-full p-0.5 transition-colors duration-150 ease-out",
        "bg-active data-[state=checked]:bg-accent disabled:pointer-events-none disabled:opacity-45",
        className,
      )}
    >
      <RadixSwitch.Thumb className="block size-4 rounded-full bg-raised shadow-btn transition-transform duration-150 ease-out data-[state=checked]:translate-x-4" />
    </RadixSwitch.Root>
  );
}

export interface SliderProps {
  value: number;
  min: number;
  max: number;
  step?: number;
  label: string;
  /** What the thumb announces for a value. */
  valueText?: (value: number) => string;
  onChange: (value: number) => void;
  disabled?: boolean;
  className?: string;
  rangeClassName?: string;
  thumbClassName?: string;
  children?: ReactNode;
}

/** A one-thumb slider; children are drawn inside its track (ticks, fills). */
export function Slider({
  value,
  min,
  max,
  step = 1,
  label,
  valueText,
  onChange,
  disabled,
  className,
  rangeClassName,
  thumbClassName,
  children,
}: SliderProps) {
  return (
    <RadixSlider.Root
      value={[value]}
      min={min}
      max={max}
      step={step}
      disabled={disabled}
      onValueChange={(values) => onChange(values[0])}
      className={classNames("relative flex h-5 w-full touch-none select-none items-center", className)}
    >
      <RadixSlider.Track className="relative h-1.5 grow overflow-hidden rounded-full bg-active">
        <RadixSlider.Range className={classNames("absolute h-full rounded-full bg-accent", rangeClassName)} />
        {children}
      </RadixSlider.Track>
      <RadixSlider.Thumb
        aria-label={label}
        aria-valuetext={valueText?.(value)}
        className={classNames("block size-4 rounded-full bg-raised shadow-btn outline-none focus-visible:ring-2 focus-visible:ring-accent", thumbClassName)}
      />
    </RadixSlider.Root>
  );
}

export interface SegmentedOption<T extends string | null> {
  value: T;
  label: ReactNode;
  hint?: string;
}

export interface SegmentedControlProps<T extends string | null> {
  options: SegmentedOption<T>[];
  value: T;
  onChange: (value: T) => void;
  label?: string;
  className?: string;
}

/** A row of buttons, the selected one pressed; scrolls sideways when narrow. */
export function SegmentedControl<T extends string | null>({ options, value, onChange, label, className }: SegmentedControlProps<T>) {
  return (
    <div
      role="group"
      aria-label={label}
      className={classNames("flex max-w-full gap-0.5 overflow-x-auto rounded-lg bg-sunken p-0.5", className)}
    >
      {options.map((option) => {
        const selected = option.value === value;
        const button = (
          <button
            key={String(option.value)}
            type="button"
            aria-pressed={selected}
            onClick={() => onChange(option.value)}
            className={classNames(
              "h-7 shrink-0 whitespace-nowrap rounded-md px-2.5 text-sm font-medium transition-[background-color,color] duration-150 ease-out",
              selected ? "bg-raised text-fg shadow-btn" : "text-muted hover:text-fg",
            )}
          >
            {option.label}
          </button>
        );
        return option.hint ? (
          <Tooltip key={String(option.value)} label={option.hint}>
            {button}
          </Tooltip>
        ) : (
          button
        );
      })}
    </div>
  );
}
