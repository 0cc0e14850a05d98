import { Hand, ListChecks, ShieldAlert, ShieldCheck, ShieldOff, type LucideIcon } from "lucide-react";
import type { ApprovalMode } from "../api/types";
import type { Controller } from "../controller";
import { useController, useStore } from "../store/react";
import {
  Button,
  MenuContent,
  MenuLabel,
  MenuRadioGroup,
  MenuRadioItem,
  MenuRoot,
  MenuSeparator,
  MenuTrigger,
  Modal,
  Toggle,
  Tooltip,
} from "../ui";
import { currentMode, currentProvider, musePermissionModes } from "./models";
import { PickerButton } from "./PickerButton";
import type { PickerProps } from "./ProviderPicker";

export const modeIcons: Readonly<Record<ApprovalMode, LucideIcon>> = {
  onRequest: Hand,
  promptUnmatched: ListChecks,
  denyUnmatched: ShieldOff,
  allowAll: ShieldAlert,
};

const fixedText = "inline-flex h-7 shrink-0 items-center gap-1.5 rounded-md px-2 text-sm text-muted";

export function PermissionsPicker({ sessionId, side }: PickerProps) {
  const provider = useStore((s) => currentProvider(s, sessionId));
  if (provider === "muse") return <MusePermissions sessionId={sessionId} side={side} />;
  if (provider === "antigravity") {
    return (
      <Tooltip label="Workspace file edits may run automatically. Commands requiring approval are denied; CLI allow rules still apply.">
        <span tabIndex={0} className={fixedText}>
          <ShieldCheck size={14} aria-hidden />
          CLI permissions
        </span>
      </Tooltip>
    );
  }
  if (provider === "openrouter" || provider === "quorvex") {
    return (
      <Tooltip label="Every file write needs your approval">
        <span tabIndex={0} className={fixedText}>
          <ShieldCheck size={14} aria-hidden />
          Approve writes
        </span>
      </Tooltip>
    );
  }
  return <CodexPermissions sessionId={sessionId} side={side} />;
}

function CodexPermissions({ sessionId, side }: PickerProps) {
  const controller = useController<Controller>();
  const mode = useStore((s) => currentMode(s, sessionId));
  const shown = mode === "promptUnmatched" ? "promptUnmatched" : "onRequest";
  return (
    <MenuRoot>
      <MenuTrigger asChild>
        <PickerButton
          aria-label="Codex permissions"
          icon={<ShieldCheck size={14} />}
          label={shown === "promptUnmatched" ? "Ask before commands" : "Workspace access"}
        />
      </MenuTrigger>
      <MenuContent side={side} className="w-[300px]">
        <MenuLabel>Codex permissions</MenuLabel>
        <MenuRadioGroup value={shown} onValueChange={(value) => void controller.setMode(value as ApprovalMode)}>
          <MenuRadioItem
            value="onRequest"
            label="Workspace access"
            description="Codex works inside this project and asks when escalation is needed."
          />
          <MenuRadioItem value="promptUnmatched" label="Ask before commands" description="Untrusted command policy inside the workspace sandbox." />
        </MenuRadioGroup>
      </MenuContent>
    </MenuRoot>
  );
}

export function MusePermissions({ sessionId, side }: PickerProps) {
  const controller = useController<Controller>();
  const open = useStore((s) => s.picker?.kind === "permissions");
  const mode = useStore((s) => currentMode(s, sessionId));
  const bypassAll = useStore((s) => s.bypassAll);
  const entry = musePermissionModes.find((m) => m.value === mode) ?? musePermissionModes[0];
  const Icon = modeIcons[entry.value];
  const warn = mode === "allowAll" || bypassAll;
  return (
    <>
      <MenuRoot open={open} onOpenChange={(next) => (next ? controller.setPicker("permissions") : controller.closePicker("permissions"))}>
        <MenuTrigger asChild>
          <PickerButton
            aria-label={`Permissions: ${entry.label}`}
            icon={<Icon size={14} />}
            label={entry.label}
            tone={warn ? "warn" : undefined}
          />
        </MenuTrigger>
        <MenuContent side={side} className="w-[300px]">
          <MenuLabel>Permissions</MenuLabel>
          <MenuRadioGroup
            value={entry.value}
            onValueChange={(value) => {
              if (value === "allowAll") controller.setPicker("confirmFullAccess");
              else void controller.setMode(value as ApprovalMode);
            }}
          >
            {musePermissionModes.map((m) => {
              const ModeIcon = modeIcons[m.value];
              return <MenuRadioItem key={m.value} value={m.value} label={m.label} description={m.description} icon={<ModeIcon size={14} />} />;
            })}
          </MenuRadioGroup>
          <MenuSeparator />
          <div className="flex items-start gap-3 px-2 py-1.5">
            <div className="min-w-0 flex-1">
              <div className="text-sm">Answer approvals for me</div>
              <div className="text-xs text-muted">Allowed once each, in every thread, until you close Varquel.</div>
            </div>
            <Toggle
              label="Answer approvals for me"
              checked={bypassAll}
              onChange={(on) => (on ? controller.setPicker("confirmBypass") : controller.setBypassAll(false))}
            />
          </div>
        </MenuContent>
      </MenuRoot>
      <PermissionConfirmations />
    </>
  );
}

/** What the full-access confirmation says, wherever full access is chosen. */
export const fullAccessConfirmation = {
  title: "Give Muse full access?",
  description:
    "Every tool call, including shell commands and file writes, will run without asking you first. Use this only in a disposable environment.",
  confirm: "Allow full access",
} as const;

/** What the answered-approvals confirmation says, wherever it is switched on. */
export const bypassConfirmation = {
  title: "Answer approvals for you?",
  description:
    "Every approval Muse raises, in any thread, is allowed once without showing you the command first. Muse asks about the commands it could not resolve, so these are the ones nothing else has checked. This lasts until you close Varquel.",
  confirm: "Answer them for me",
} as const;

/** The two confirmations that stand before full access and answered approvals, driven by the open picker. */
export function PermissionConfirmations() {
  const controller = useController<Controller>();
  const picker = useStore((s) => s.picker?.kind ?? null);
  return (
    <>
      <Confirmation
        open={picker === "confirmFullAccess"}
        onClose={() => controller.closePicker("confirmFullAccess")}
        {...fullAccessConfirmation}
        onConfirm={() => {
          controller.closePicker("confirmFullAccess");
          void controller.setMode("allowAll");
        }}
      />
      <Confirmation
        open={picker === "confirmBypass"}
        onClose={() => controller.closePicker("confirmBypass")}
        {...bypassConfirmation}
        onConfirm={() => {
          controller.closePicker("confirmBypass");
          controller.setBypassAll(true);
        }}
      />
    </>
  );
}

interface ConfirmationProps {
  open: boolean;
  onClose: () => void;
  title: string;
  description: string;
  confirm: string;
  onConfirm: () => void;
}

/** A confirmation with "Keep asking" and a danger-style confirm button. */
export function Confirmation({ open, onClose, title, description, confirm, onConfirm }: ConfirmationProps) {
  return (
    <Modal open={open} onOpenChange={(next) => !next && onClose()} title={title} description={description}>
      <div className="mt-5 flex justify-end gap-2">
        <Button onClick={onClose}>Keep asking</Button>
        <Button variant="danger" onClick={onConfirm}>
          {confirm}
        </Button>
      </div>
    </Modal>
  );
}
