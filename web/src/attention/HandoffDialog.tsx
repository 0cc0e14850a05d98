import { useEffect, useState } from "react";
import type { ProviderId } from "../api/types";
import type { ModelEntry } from "../catalog/catalog";
import { providerCatalog } from "../catalog/catalog";
import type { Controller } from "../controller";
import { useController, useStore } from "../store/react";
import { Button, Modal } from "../ui";
import { groupModelsByPrice, HANDOFF_MAX_CHARS } from "./handoff";

export interface HandoffDialogProps {
  sourceId: string;
  provider: ProviderId;
  /** The handoff text to start from. */
  context: string;
  onClose: () => void;
}

const MODELS_UNAVAILABLE = "Models unavailable. You can use the provider default, or configure it in Settings.";
const COULD_NOT_CONTINUE =
  "Could not continue. Check the provider connection and ensure the original turn has stopped. Your edited context is still here.";

export function providerName(provider: ProviderId): string {
  return providerCatalog.find((p) => p.id === provider)?.name ?? provider;
}

const modelText = (m: ModelEntry) => `${m.displayLabel || m.modelId}${m.contributor ? " · Contributor (data sharing)" : ""}`;

function ModelOptions({ provider, models }: { provider: ProviderId; models: readonly ModelEntry[] }) {
  if (provider !== "quorvex") {
    return models.map((m) => (
      <option key={m.modelId} value={m.modelId}>
        {modelText(m)}
      </option>
    ));
  }
  return groupModelsByPrice(models).map((group, i) => [
    i > 0 && (
      <option key={`sep-${group.label}`} disabled>
        ──────────
      </option>
    ),
    <optgroup key={group.label} label={group.label}>
      {group.models.map((m) => (
        <option key={m.modelId} value={m.modelId}>
          {modelText(m)}
        </option>
      ))}
    </optgroup>,
  ]);
}

export function HandoffDialog({ sourceId, provider, context, onClose }: HandoffDialogProps) {
  const controller = useController<Controller>();
  const [text, setText] = useState(context.slice(0, HANDOFF_MAX_CHARS));
  const [modelId, setModelId] = useState("");
  const [models, setModels] = useState<ModelEntry[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const name = providerName(provider);

  useEffect(() => {
    let open = true;
    setModels([]);
    setModelId("");
    void controller.loadHandoffModels(provider).then((list) => {
      if (!open) return;
      if (list === null) setError(MODELS_UNAVAILABLE);
      else setModels(list);
    });
    return () => {
      open = false;
    };
  }, [controller, provider]);

  const submit = async () => {
    setError(null);
    setRunning(true);
    try {
      const ok = await controller.continueWithProvider(sourceId, provider, text, modelId === "" ? null : modelId);
      if (ok) onClose();
      else setError(COULD_NOT_CONTINUE);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setRunning(false);
    }
  };

  const startFresh = () => {
    controller.setProvider(provider);
    onClose();
  };

  return (
    <Modal
      open
      onOpenChange={(open) => {
        if (!open && !running) onClose();
      }}
      title={`Continue with ${name}`}
      description="Create a linked conversation in the same project, leaving the original intact. No request to the outgoing provider is needed."
      className="top-[8vh] w-[min(720px,calc(100%-32px))]"
    >
      <p className="mt-3 rounded-lg bg-sunken p-2.5 text-xs text-muted">
        Only the text below will be sent as the handoff to {name}. Review or remove sensitive information. This is an
        extract, not a complete transfer of memory; files are not uploaded by this action. The new agent may read the
        same workspace under its own permissions.
      </p>
      <label className="mt-3 block text-xs font-medium text-muted" htmlFor="handoff-model">
        New model
      </label>
      <select
        id="handoff-model"
        value={modelId}
        disabled={running}
        onChange={(event) => setModelId(event.target.value)}
        className="mt-1 h-8 w-full rounded-lg bg-sunken px-2 text-sm text-fg ring-1 ring-line outline-none"
      >
        <option value="">Provider default</option>
        <ModelOptions provider={provider} models={models} />
      </select>
      <label className="mt-3 block text-xs font-medium text-muted" htmlFor="handoff-context">
        Context to share — editable
      </label>
      <textarea
        id="handoff-context"
        value={text}
        maxLength={HANDOFF_MAX_CHARS}
        spellCheck={false}
        disabled={running}
        onChange={(event) => setText(event.target.value)}
        className="mt-1 h-[33vh] w-full resize-y rounded-lg bg-sunken p-2 font-mono text-xs text-fg ring-1 ring-line outline-none"
      />
      <p className="mt-1 text-2xs text-subtle">
        {text.length.toLocaleString()} / {HANDOFF_MAX_CHARS.toLocaleString()} characters. Older history and long entries may
        be excerpted. Add any missing instructions or next steps before continuing.
      </p>
      {error !== null && (
        <p role="alert" className="mt-2 text-xs text-danger-text">
          {error}
        </p>
      )}
      <div className="mt-4 flex flex-wrap justify-end gap-2">
        <Button variant="ghost" disabled={running} onClick={onClose}>
          Cancel
        </Button>
        <Button variant="secondary" disabled={running} onClick={startFresh}>
          Start fresh instead
        </Button>
        <Button variant="primary" disabled={running || text.trim() === ""} onClick={() => void submit()}>
          {running ? "Continuing…" : "Share context & continue"}
        </Button>
      </div>
    </Modal>
  );
}

/** The handoff under review, if any, as its dialog. */
export function HandoffHost() {
  const controller = useController<Controller>();
  const review = useStore((s) => s.handoff);
  if (!review) return null;
  return (
    <HandoffDialog
      key={`${review.sourceId}\n${review.provider}`}
      sourceId={review.sourceId}
      provider={review.provider}
      context={review.context}
      onClose={() => controller.closeHandoff()}
    />
  );
}
