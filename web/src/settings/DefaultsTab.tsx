import { useCallback, useEffect, useState } from "react";
import type { ApprovalMode, ProviderId } from "../api/types";
import { shallowEqual, useController, useStore } from "../store/react";
import { SegmentedControl, Toggle } from "../ui";
import { Confirmation, fullAccessConfirmation } from "../composer/PermissionsPicker";
import type { SettingsHost } from "./host";
import { ModelSelect } from "./ModelSelect";
import { codexPermissionOptions, codexShownMode, defaultsProviders, effortChoices, musePermissionOptions, newThreadProviders } from "./options";
import { SettingsRow, SettingsSection } from "./SettingsLayout";
import { useModelList } from "./useModelList";

const selectClass = "h-8 rounded-lg border border-line bg-raised px-2 text-sm";

export function DefaultsTab() {
  const controller = useController<SettingsHost>();
  const provider = useStore((s) => s.prefs.provider);
  const prefs = useStore(
    (s) => ({
      providerModels: s.prefs.providerModels,
      providerEfforts: s.prefs.providerEfforts,
      providerModes: s.prefs.providerModes,
      defaultModelId: s.prefs.defaultModelId,
      effort: s.prefs.effort,
      defaultMode: s.prefs.defaultMode,
      groupBy: s.prefs.groupBy,
    }),
    shallowEqual,
  );
  const titleSettings = useStore((s) => s.titleSettings);
  const [edited, setEdited] = useState<ProviderId>(provider);
  const [confirmFull, setConfirmFull] = useState(false);
  useEffect(() => setEdited(provider), [provider]);

  const load = useCallback((p: string) => controller.providerModels(p), [controller]);
  const list = useModelList(load, edited, "Models are unavailable. Check this provider in Connections.");
  const titleOn = titleSettings?.enabled === true;
  const titleList = useModelList(load, "muse", "Muse models are unavailable.", titleOn);

  const modelValue = Object.prototype.hasOwnProperty.call(prefs.providerModels, edited)
    ? (prefs.providerModels[edited] ?? null)
    : edited === provider
      ? prefs.defaultModelId
      : null;
  const effort = controller.defaultEffortFor(edited);
  const mode = controller.defaultModeFor(edited);

  const chooseMode = (next: ApprovalMode) => {
    if (next === "allowAll" && mode !== "allowAll") setConfirmFull(true);
    else controller.setProviderDefaultMode(edited, next);
  };

  return (
    <div className="flex flex-col gap-6">
      <SettingsSection title="New threads">
        <SettingsRow label="New-thread provider" description="Used when you start a chat or project thread. This never changes an open thread.">
          <select
            aria-label="Default provider"
            className={selectClass}
            value={provider}
            onChange={(e) => controller.setDefaultProvider(e.target.value as ProviderId)}
          >
            {newThreadProviders.map((p) => (
              <option key={p.id} value={p.id}>
                {p.label}
              </option>
            ))}
          </select>
        </SettingsRow>
      </SettingsSection>

      <SettingsSection title="Provider defaults">
        <SettingsRow label="Provider" description="Choose which provider’s defaults to edit. These apply when a new thread uses that provider.">
          <select aria-label="Provider defaults" className={selectClass} value={edited} onChange={(e) => setEdited(e.target.value as ProviderId)}>
            {defaultsProviders.map((p) => (
              <option key={p.id} value={p.id}>
                {p.label}
              </option>
            ))}
          </select>
        </SettingsRow>
        <SettingsRow label="Model" description="The model to use for new threads. Provider default is used when no model is selected.">
          <ModelSelect
            label="Default model"
            value={modelValue}
            models={list.models}
            loading={list.loading}
            error={list.error}
            defaultLabel="Provider default"
            provider={edited}
            onChange={(id) => controller.setProviderDefaultModel(edited, id)}
            onRetry={list.retry}
          />
        </SettingsRow>
        {edited === "muse" && (
          <SettingsRow label="Permissions" description="Muse’s policy for new project threads. Chat threads always ask before actions.">
            <SegmentedControl label="Permissions" options={[...musePermissionOptions]} value={mode} onChange={chooseMode} />
          </SettingsRow>
        )}
        {edited === "codex" && (
          <SettingsRow label="Permissions" description="How new project threads handle commands inside their workspace.">
            <SegmentedControl
              label="Permissions"
              options={[...codexPermissionOptions]}
              value={codexShownMode(mode)}
              onChange={(next) => controller.setProviderDefaultMode(edited, next)}
            />
          </SettingsRow>
        )}
        <SettingsRow
          label="Reasoning effort"
          description={
            edited === "antigravity" ? "Google AI Pro thinking effort for new threads." : "How long new turns should think. Auto lets the provider choose."
          }
        >
          <SegmentedControl
            label="Reasoning effort"
            options={effortChoices(edited)}
            value={effort}
            onChange={(next) => controller.setProviderDefaultEffort(edited, next)}
          />
        </SettingsRow>
      </SettingsSection>

      <SettingsSection title="Thread list">
        <SettingsRow label="Arrange threads" description="How the sidebar groups threads.">
          <SegmentedControl
            label="Arrange threads"
            options={[
              { value: "project", label: "Project" },
              { value: "status", label: "Status" },
            ]}
            value={prefs.groupBy}
            onChange={(g) => controller.setGroupBy(g)}
          />
        </SettingsRow>
      </SettingsSection>

      <SettingsSection title="Muse thread titles">
        <SettingsRow
          label="Generate titles"
          description="Name new threads with a small Muse model call. Off keeps the first prompt as the title and makes no calls."
        >
          {titleSettings === null ? (
            <span className="text-sm text-muted">Loading…</span>
          ) : (
            <Toggle label="Generate titles" checked={titleSettings.enabled} onChange={(on) => void controller.setTitleEnabled(on)} />
          )}
        </SettingsRow>
        {titleOn && (
          <SettingsRow label="Title model" description="Always loaded from Muse, independently of the new-thread provider above.">
            <ModelSelect
              label="Title model"
              value={titleSettings?.modelId ?? null}
              models={titleList.models}
              loading={titleList.loading}
              error={titleList.error}
              defaultLabel="Muse default"
              provider="muse"
              onChange={(id) => void controller.setTitleModel(id)}
              onRetry={titleList.retry}
            />
          </SettingsRow>
        )}
      </SettingsSection>

      <Confirmation
        {...fullAccessConfirmation}
        open={confirmFull}
        onClose={() => setConfirmFull(false)}
        onConfirm={() => {
          setConfirmFull(false);
          controller.setProviderDefaultMode(edited, "allowAll");
        }}
      />
    </div>
  );
}
