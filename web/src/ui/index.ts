export { classNames } from "./classNames";
export { isMac, modKeyLabel, popoverDefaults, detectMac } from "./platform";
export { prefersReducedMotion, usePrefersReducedMotion } from "./motion";
export { Button, IconButton } from "./Button";
export type { ButtonProps, ButtonVariant, ButtonSize, IconButtonProps, IconButtonSize } from "./Button";
export { Kbd, KeyCombo } from "./Kbd";
export { Spinner, Shimmer } from "./Spinner";
export { AppMark } from "./AppMark";
export { TooltipProvider, Tooltip } from "./Tooltip";
export {
  MenuRoot,
  MenuTrigger,
  MenuRadioGroup,
  MenuContent,
  MenuItem,
  MenuRadioItem,
  MenuCheckboxItem,
  MenuLabel,
  MenuSeparator,
} from "./Menu";
export { Modal, Sheet } from "./Dialog";
export { PopoverRoot, PopoverTrigger, PopoverAnchor, PopoverClose, PopoverContent } from "./Popover";
export { Toggle, Slider, SegmentedControl } from "./Controls";
export type { SegmentedOption } from "./Controls";
export { Collapse } from "./Collapse";
export { PixelLoader, pixelDelayMs } from "./PixelLoader";
export { PixelField, pixelFieldDots, pixelHash } from "./PixelField";
export { RollingNumber, rollDirection } from "./RollingNumber";
export { IconSwap } from "./IconSwap";
export { CopyButton, useCopy } from "./CopyButton";
export { ErrorBoundary } from "./ErrorBoundary";
