import * as RadixMenu from "@radix-ui/react-dropdown-menu";
import { Check } from "lucide-react";
import type { ReactNode } from "react";
import { classNames } from "./classNames";
import { popoverDefaults } from "./platform";

/** The menu library's own parts that views compose directly. */
export const MenuRoot = RadixMenu.Root;
export const MenuTrigger = RadixMenu.Trigger;
export const MenuRadioGroup = RadixMenu.RadioGroup;

export interface MenuContentProps {
  align?: "start" | "center" | "end";
  side?: "top" | "right" | "bottom" | "left";
  sideOffset?: number;
  className?: string;
  /** Called when the closed menu would put the focus back on its trigger; prevent it to keep the focus elsewhere. */
  onCloseAutoFocus?: (event: Event) => void;
  children?: ReactNode;
}

export function MenuContent({ align = "start", side = "bottom", sideOffset = 6, className, onCloseAutoFocus, children }: MenuContentProps) {
  return (
    <RadixMenu.Portal>
      <RadixMenu.Content
        align={align}
        side={side}
        sideOffset={sideOffset}
        onCloseAutoFocus={onCloseAutoFocus}
        {...popoverDefaults}
        className={classNames(
          "pop z-[var(--z-dropdown)] min-w-52 max-w-[min(360px,calc(100vw-24px))]",
          "max-h-[var(--radix-dropdown-menu-content-available-height)] overflow-y-auto",
          "rounded-xl bg-raised p-1 text-sm shadow-pop outline-none",
          className,
        )}
      >
        {children}
      </RadixMenu.Content>
    </RadixMenu.Portal>
  );
}

const itemLook =
  "flex min-h-8 cursor-default select-none items-center gap-2.5 rounded-lg px-2 py-1.5 outline-none " +
  "data-[highlighted]:bg-hover data-[disabled]:pointer-events-none data-[disabled]:opacity-40";

const checkMark = <Check size={14} strokeWidth={2.25} className="shrink-0 text-accent-text" />;

export interface MenuItemProps {
  icon?: ReactNode;
  children?: ReactNode;
  hint?: ReactNode;
  tone?: "danger";
  disabled?: boolean;
  onSelect?: (event: Event) => void;
}

export function MenuItem({ icon, children, hint, tone, disabled, onSelect }: MenuItemProps) {
  const danger = tone === "danger";
  return (
    <RadixMenu.Item disabled={disabled} onSelect={onSelect} className={classNames(itemLook, danger && "text-danger-text")}>
      {icon && (
        <span className={classNames("flex size-4 shrink-0 items-center justify-center", danger ? "text-danger-text" : "text-muted")}>
          {icon}
        </span>
      )}
      <span className="min-w-0 flex-1 truncate">{children}</span>
      {hint && <span className="shrink-0 text-xs text-subtle">{hint}</span>}
    </RadixMenu.Item>
  );
}

export interface MenuRadioItemProps {
  value: string;
  label: ReactNode;
  badge?: ReactNode;
  description?: ReactNode;
  icon?: ReactNode;
  disabled?: boolean;
}

export function MenuRadioItem({ value, label, badge, description, icon, disabled }: MenuRadioItemProps) {
  return (
    <RadixMenu.RadioItem value={value} disabled={disabled} className={classNames(itemLook, "items-start py-2")}>
      {icon && <span className="mt-px flex size-4 shrink-0 items-center justify-center text-muted">{icon}</span>}
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="flex min-w-0 items-center gap-1.5">
          <span className="truncate font-medium">{label}</span>
          {badge}
        </span>
        {description && <span className="text-xs leading-snug text-muted [overflow-wrap:anywhere]">{description}</span>}
      </span>
      <RadixMenu.ItemIndicator className="flex">{checkMark}</RadixMenu.ItemIndicator>
    </RadixMenu.RadioItem>
  );
}

export interface MenuCheckboxItemProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  children?: ReactNode;
  description?: ReactNode;
}

/** Toggles without closing the menu. */
export function MenuCheckboxItem({ checked, onChange, children, description }: MenuCheckboxItemProps) {
  return (
    <RadixMenu.CheckboxItem
      checked={checked}
      onCheckedChange={(value) => onChange(value === true)}
      onSelect={(event) => event.preventDefault()}
      className={classNames(itemLook, description && "items-start")}
    >
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="truncate">{children}</span>
        {description && <span className="text-xs leading-snug text-muted">{description}</span>}
      </span>
      <RadixMenu.ItemIndicator className="flex">{checkMark}</RadixMenu.ItemIndicator>
    </RadixMenu.CheckboxItem>
  );
}

export function MenuLabel({ children }: { children?: ReactNode }) {
  return <RadixMenu.Label className="px-2 pt-1.5 pb-1 text-xs font-medium text-subtle">{children}</RadixMenu.Label>;
}

export function MenuSeparator() {
  return <RadixMenu.Separator className="my-1 h-px bg-line" />;
}
