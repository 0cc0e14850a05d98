import { ExternalLink } from "lucide-react";
import { useState, type FormEvent } from "react";
import type { ProviderStatus } from "../store/state";
import { Button, Modal } from "../ui";
import { credentialsOf } from "./providerText";

/** Where a user signs in to OpenRouter and creates a key. */
export const OPENROUTER_KEYS_URL = "https://openrouter.ai/settings/keys";

export type KeyAction = "forget" | "remembered" | "session" | "clear";

export const keyMessages: Readonly<Record<KeyAction, string>> = {
  forget: "Saved key removed from the system credential store. A session or environment key, if set, remains available.",
  remembered: "API key saved in the system credential store for future launches. Availability and balance are checked when used.",
  session: "API key set for this session only. Any saved key remains available after restarting.",
  clear: "Session key cleared. A saved or environment key, if set, remains available.",
};

const sourceText: Readonly<Record<string, string>> = { system: "system credential store", environment: "server environment" };

export interface OpenRouterBlockProps {
  status: ProviderStatus | undefined;
  busy: boolean;
  /** Sends the key; `accepted` runs as soon as the server took it, before the message and the status refresh. */
  onKey: (apiKey: string, remember: boolean, forget: boolean, action: KeyAction, accepted: () => void) => Promise<void>;
}

/** The user's own OpenRouter key: use it for this session, save it securely, clear or forget it. */
export function OpenRouterBlock({ status, busy, onKey }: OpenRouterBlockProps) {
  const [key, setKey] = useState("");
  const [remember, setRemember] = useState(false);
  const [forgetOpen, setForgetOpen] = useState(false);
  const credentials = credentialsOf(status);
  const persistent = credentials?.persistentSupported === true;
  const willRemember = remember && persistent;

  const send = async (apiKey: string, rememberKey: boolean, forget: boolean, action: KeyAction) => {
    if (busy) return;
    await onKey(apiKey, rememberKey, forget, action, () => {
      setKey("");
      setForgetOpen(false);
    });
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = key.trim();
    if (trimmed !== "") void send(trimmed, willRemember, false, willRemember ? "remembered" : "session");
  };

  return (
    <div className="flex flex-col gap-3 px-4 py-4" data-provider="openrouter">
      <div>
        <h3 className="text-sm font-semibold">OpenRouter</h3>
        <p className="text-xs text-muted">Use your own API key and be billed directly by OpenRouter. This is available separately from Quorvex.</p>
      </div>
      <a
        href={OPENROUTER_KEYS_URL}
        target="_blank"
        rel="noreferrer noopener"
        className="inline-flex items-center gap-1 self-start text-sm text-accent-text hover:underline"
      >
        <ExternalLink size={12} aria-hidden /> Sign in & create API key
      </a>
      {status?.configured === true && <p className="text-sm text-ok-text">API key configured</p>}
      <form className="flex flex-col gap-2" onSubmit={submit}>
        <label className="flex flex-col gap-1 text-sm">
          <span className="font-medium">API key</span>
          <input
            type="password"
            name="openrouter-api-key"
            autoComplete="off"
            spellCheck={false}
            placeholder="sk-or-v1-…"
            value={key}
            onChange={(e) => setKey(e.target.value)}
            className="h-8 rounded-lg border border-line bg-raised px-2 font-mono text-sm"
          />
        </label>
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" checked={remember} disabled={busy || !persistent} onChange={(e) => setRemember(e.target.checked)} />
          <span> Remember securely on this computer</span>
        </label>
        <p className="text-xs text-subtle">
          {persistent
            ? "Uses your OS credential store. Your key is never saved in browser storage or the settings database."
            : "Secure persistence requires the updated desktop app. Browser sessions can use a session key or OPENROUTER_API_KEY on the server."}
        </p>
        {credentials?.error && (
          <p role="alert" className="text-xs text-danger-text">
            {credentials.error}
          </p>
        )}
        {credentials && credentials.source !== "none" && (
          <p className="text-xs text-muted">
            Active key: {sourceText[credentials.source] ?? "this session only"}.
            {credentials.source === "session" && credentials.saved === true ? " A saved key will be used after restarting." : ""}
          </p>
        )}
        <div className="flex flex-wrap gap-2">
          <Button type="submit" size="sm" variant="accent" disabled={busy || key.trim() === ""}>
            {willRemember ? "Save securely" : "Use for this session"}
          </Button>
          <Button size="sm" disabled={busy} onClick={() => void send("", false, false, "clear")}>
            Clear session key
          </Button>
          {persistent && credentials?.saved !== false && (
            <Button size="sm" variant="danger" disabled={busy} onClick={() => setForgetOpen(true)}>
              Forget saved key
            </Button>
          )}
        </div>
      </form>
      <p className="text-xs text-subtle">File writes require approval; agent shell commands are unavailable.</p>
      <Modal
        open={forgetOpen}
        onOpenChange={(open) => !open && !busy && setForgetOpen(false)}
        title="Forget saved OpenRouter key?"
        description="Removes Ostravine’s saved key from the system credential store. You will need to enter it again for future launches. Session and environment keys are not deleted."
      >
        <div className="mt-5 flex justify-end gap-2">
          <Button disabled={busy} onClick={() => setForgetOpen(false)}>
            Cancel
          </Button>
          <Button
            variant="danger"
            disabled={busy}
            onClick={() => void send("", false, true, "forget")}
          >
            Forget saved key
          </Button>
        </div>
      </Modal>
    </div>
  );
}
