import type { ProviderStatus } from "../store/state";
import { Button, Modal } from "../ui";
import { setupOf } from "./providerText";

export interface SetupRequest {
  status: ProviderStatus;
  action: "install" | "login";
}

const descriptions = {
  install:
    "This downloads and runs the provider’s official installer, which may update your user-level CLI and shell setup. It then starts sign-in in a visible terminal.",
  login: "This starts the official CLI’s sign-in flow in a visible terminal. Complete any browser approval there. Ostravine never asks for your password.",
};

/** Confirms opening an agent's install or sign-in terminal. */
export function SetupDialog({
  request,
  busy,
  onCancel,
  onConfirm,
}: {
  request: SetupRequest | null;
  busy: boolean;
  onCancel: () => void;
  onConfirm: (request: SetupRequest) => void;
}) {
  const setup = setupOf(request?.status);
  const commands =
    request && setup
      ? (request.action === "install" ? [setup.installCommand, setup.loginCommand] : [setup.loginCommand]).filter((c) => c !== "").join("\n")
      : "";
  const name = request?.status.name ?? "provider";
  return (
    <Modal
      open={request !== null}
      onOpenChange={(open) => !open && !busy && onCancel()}
      title={`${request?.action === "install" ? "Install " : "Sign in to "}${name}`}
      description={request ? descriptions[request.action] : undefined}
    >
      {commands && <pre className="mt-3 overflow-x-auto rounded-md bg-sunken p-2.5 font-mono text-xs">{commands}</pre>}
      <p className="mt-3 text-xs text-muted">
        After signing in, return here and choose Refresh status. Opening the terminal alone does not mean you are connected.
      </p>
      <div className="mt-5 flex justify-end gap-2">
        <Button disabled={busy} onClick={onCancel}>
          Cancel
        </Button>
        <Button variant="accent" disabled={busy} onClick={() => request && onConfirm(request)}>
          {busy ? "Opening…" : "Open terminal & continue"}
        </Button>
      </div>
    </Modal>
  );
}
