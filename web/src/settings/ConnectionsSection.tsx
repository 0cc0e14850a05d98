import { RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useController, useNow, useStore } from "../store/react";
import type { ProviderStatus } from "../store/state";
import { Button } from "../ui";
import { AgentBlock, MUSE_TEST_PROMPT } from "./AgentBlock";
import type { ConnectionsHost } from "./host";
import { keyMessages, OpenRouterBlock, type KeyAction } from "./OpenRouterBlock";
import { QuorvexBlock } from "./QuorvexBlock";
import { SetupDialog, type SetupRequest } from "./SetupDialog";

const agents = ["codex", "muse", "antigravity"] as const;

/** Every provider's connection: agents to install and sign in to, Quorvex and OpenRouter. */
export function ConnectionsSection() {
  const controller = useController<ConnectionsHost>();
  const statuses = useStore((s) => s.providerStatuses);
  const now = useNow(60_000);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState("");
  const [setupRequest, setSetupRequest] = useState<SetupRequest | null>(null);
  const [unreadable, setUnreadable] = useState(false);
  const busyRef = useRef(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    void controller.loadProviderStatuses(false).then((ok) => {
      if (alive.current) setUnreadable(!ok);
    });
    return () => {
      alive.current = false;
    };
  }, [controller]);

  const say = useCallback((text: string) => {
    if (alive.current) setMessage(text);
  }, []);

  const run = useCallback(async (action: () => Promise<void>) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      await action();
    } finally {
      busyRef.current = false;
      if (alive.current) setBusy(false);
    }
  }, []);

  const refreshAfterChange = useCallback(async () => {
    await controller.loadProviderStatuses(true);
    void controller.loadModels();
  }, [controller]);

  const statusOf = (id: string): ProviderStatus | undefined => statuses.find((s) => s.id === id);

  const refresh = () =>
    void run(async () => {
      const ok = await controller.loadProviderStatuses(true);
      setUnreadable(!ok && controller.store.get().providerStatuses.length === 0);
      say(
        ok
          ? "Status refreshed. Complete any remaining sign-in steps in the provider’s terminal or browser."
          : "Could not refresh status. Existing readings may be out of date.",
      );
      void controller.loadModels();
    });

  const confirmSetup = (request: SetupRequest) =>
    void run(async () => {
      if (request.status.id === "openrouter" || request.status.id === "quorvex") return setSetupRequest(null);
      const result = await controller.setupProvider(request.status.id, request.action);
      say(result.ok ? result.value : result.message);
      setSetupRequest(null);
    });

  // Once the key is accepted: the field is cleared and the dialog closed, then the message, then the refresh.
  const sendKey = async (apiKey: string, remember: boolean, forget: boolean, action: KeyAction, accepted: () => void): Promise<void> => {
    await run(async () => {
      const result = await controller.setOpenRouterKey(apiKey, remember, forget);
      if (result.ok) {
        if (alive.current) accepted();
        say(keyMessages[action]);
        await refreshAfterChange();
      } else {
        say(result.message);
        await controller.loadProviderStatuses(true);
      }
    });
  };

  const testChat = () => {
    controller.newChat();
    controller.setProvider("muse");
    void controller.send(MUSE_TEST_PROMPT);
  };

  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center gap-3">
        <h2 className="text-base font-semibold">Providers</h2>
        <Button size="sm" className="ml-auto" disabled={busy} onClick={refresh}>
          <RefreshCw size={13} aria-hidden /> Refresh status
        </Button>
      </div>
      <p className="text-sm text-muted">
        Install → sign in → return here and refresh. Setup opens a terminal on this computer; subscriptions keep their usual limits.
      </p>
      {unreadable && statuses.length === 0 && (
        <div className="flex items-center gap-3 rounded-xl bg-danger-soft px-4 py-3 text-sm">
          <p role="alert" className="flex-1 text-danger-text">
            Provider status could not be read from Ostravine's server.
          </p>
          <Button size="sm" disabled={busy} onClick={refresh}>
            Try again
          </Button>
        </div>
      )}
      <div className="flex flex-col divide-y divide-line rounded-xl border border-line bg-raised">
        <QuorvexBlock controller={controller} status={statusOf("quorvex")} busy={busy} run={run} say={say} refreshAfterChange={refreshAfterChange} />
        {agents.map((id) => (
          <AgentBlock
            key={id}
            id={id}
            status={statusOf(id)}
            now={now}
            busy={busy}
            onSetup={(status, action) => setSetupRequest({ status, action })}
            onTestChat={testChat}
          />
        ))}
        <OpenRouterBlock status={statusOf("openrouter")} busy={busy} onKey={sendKey} />
      </div>
      <p role="status" aria-live="polite" className="min-h-5 text-sm text-muted">
        {message}
      </p>
      <SetupDialog request={setupRequest} busy={busy} onCancel={() => setSetupRequest(null)} onConfirm={confirmSetup} />
    </div>
  );
}
