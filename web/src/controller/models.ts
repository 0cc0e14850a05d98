// The controller's model, permission-mode and effort choices: the default provider and its saved
// defaults per provider, the model, mode and effort of the open thread (optimistic, restored when
// the server refuses), the image provider and model, and the one open picker.

import { errorKind, errorMessage } from "../api/errors";
import type { ApprovalMode, ProviderId, ReasoningEffort } from "../api/types";
import { providerOfSession } from "../catalog/catalog";
import { switchProvider, type Preferences } from "../prefs/prefs";
import { ThreadItemsController } from "./threadItems";

/** The pickers whose open state the store holds. */
export type PickerName = "model" | "effort" | "permissions" | "confirmFullAccess" | "confirmBypass";

export type ImageProvider = Preferences["imageProvider"];

const EFFORT_QUIET_KINDS = new Set(["sessionNotLoaded", "sessionStreamMismatch"]);

export abstract class ModelsController extends ThreadItemsController {
  /** The open thread's session id, or null. */
  protected threadPage(): string | null {
    return this.routedThread() ?? null;
  }

  // =============================================================================================
  // Pickers

  setPicker(name: PickerName): void {
    this.update((s) => (s.picker?.kind === name ? s : { ...s, picker: { kind: name } }));
  }

  closePicker(name: PickerName): void {
    this.update((s) => (s.picker?.kind === name ? { ...s, picker: null } : s));
  }

  // =============================================================================================
  // Providers and their saved defaults

  setProvider(provider: ProviderId): void {
    this.setDefaultProvider(provider, false);
    this.update((s) => (s.models.length === 0 ? s : { ...s, models: [] }));
    const threadId = this.threadPage();
    if (threadId === null) {
      void this.loadModels();
      return;
    }
    if (this.isGeneralChat(threadId)) this.newChat();
    else this.newThread(this.state.sessions[threadId]?.cwd ?? null);
  }

  /** Keeps the current defaults under the old provider and takes the new provider's. */
  setDefaultProvider(provider: ProviderId, reload = true): void {
    this.setPrefs(switchProvider(this.state.prefs, provider));
    if (reload) void this.loadModels();
  }

  setDefaultModel(modelId: string | null): void {
    this.setProviderDefaultModel(this.state.prefs.provider, modelId);
  }

  setProviderDefaultModel(provider: ProviderId, modelId: string | null): void {
    const prefs = this.state.prefs;
    this.setPrefs({
      providerModels: { ...prefs.providerModels, [provider]: modelId },
      ...(provider === prefs.provider ? { defaultModelId: modelId } : {}),
    });
  }

  setDefaultMode(mode: ApprovalMode): void {
    this.setProviderDefaultMode(this.state.prefs.provider, mode);
  }

  setProviderDefaultMode(provider: ProviderId, mode: ApprovalMode): void {
    const prefs = this.state.prefs;
    this.setPrefs({
      providerModes: { ...prefs.providerModes, [provider]: mode },
      ...(provider === prefs.provider ? { defaultMode: mode } : {}),
    });
  }

  setDefaultEffort(effort: ReasoningEffort | null): void {
    this.setProviderDefaultEffort(this.state.prefs.provider, effort);
  }

  setProviderDefaultEffort(provider: ProviderId, effort: ReasoningEffort | null): void {
    const prefs = this.state.prefs;
    this.setPrefs({
      providerEfforts: { ...prefs.providerEfforts, [provider]: effort },
      ...(provider === prefs.provider ? { effort } : {}),
    });
  }

  // =============================================================================================
  // The open thread's choices

  async setModel(modelId: string): Promise<void> {
    const entry = this.state.models.find((m) => m.modelId === modelId);
    if (entry?.contributor && !this.state.prefs.contributorAck) {
      this.setPrefs({ contributorAck: true });
      this.toast(
        "info",
        "Contributor model selected",
        entry.description ?? "Prompts and outputs on contributor models may be used for product improvement.",
      );
    }
    const threadId = this.threadPage();
    if (threadId === null) {
      this.setDefaultModel(modelId);
      return;
    }
    const before = this.state.threads[threadId]?.fold.meta.modelId ?? null;
    this.patchMeta(threadId, { modelId });
    try {
      await this.client.setSessionModel(threadId, modelId);
    } catch (error) {
      this.patchMeta(threadId, { modelId: before });
      this.toast("error", "Could not switch models", errorMessage(error));
    }
  }

  async setMode(mode: ApprovalMode): Promise<void> {
    this.setDefaultMode(mode);
    const threadId = this.threadPage();
    if (threadId === null) return;
    const before = this.state.threads[threadId]?.fold.meta.approvalMode ?? null;
    this.patchMeta(threadId, { approvalMode: mode });
    try {
      await this.client.setApprovalMode(threadId, mode);
    } catch (error) {
      this.patchMeta(threadId, { approvalMode: before });
      this.toast("error", "Could not change permissions", errorMessage(error));
    }
  }

  setEffort(effort: ReasoningEffort | null): void {
    const threadId = this.threadPage();
    const provider = threadId !== null ? providerOfSession(threadId) : this.state.prefs.provider;
    this.setProviderDefaultEffort(provider, effort);
    if (effort === null || threadId === null) return;
    const thread = this.state.threads[threadId];
    if (thread === undefined || thread.readOnly) return;
    this.client.setReasoningEffort(threadId, effort).catch((error: unknown) => {
      if (EFFORT_QUIET_KINDS.has(errorKind(error) ?? "")) return;
      this.toast("error", "Could not change the effort for this thread", errorMessage(error));
    });
  }

  // =============================================================================================
  // Thread titles

  setTitleEnabled(enabled: boolean): Promise<void> {
    return this.changeTitleSettings({ enabled }, "Could not change thread titles");
  }

  setTitleModel(modelId: string | null): Promise<void> {
    return this.changeTitleSettings({ modelId }, "Could not change the title model");
  }

  /** Shows the change at once; only the newest title operation's reply or failure is kept. */
  private async changeTitleSettings(patch: { enabled: boolean } | { modelId: string | null }, failureTitle: string): Promise<void> {
    const kept = this.state.titleSettings;
    const revision = ++this.titleSettingsRev;
    const optimistic = { enabled: kept?.enabled ?? true, modelId: kept?.modelId ?? null, ...patch };
    this.update((s) => ({ ...s, titleSettings: optimistic }));
    try {
      const settings = await this.client.setTitleSettings(patch);
      if (this.titleSettingsRev === revision) this.update((s) => ({ ...s, titleSettings: settings }));
    } catch (error) {
      if (this.titleSettingsRev !== revision) return;
      this.update((s) => ({ ...s, titleSettings: kept }));
      this.toast("error", failureTitle, errorMessage(error));
    }
  }

  // =============================================================================================
  // Image threads

  setImageProvider(provider: ImageProvider): void {
    this.setPrefs({ imageProvider: provider });
    this.update((s) => (s.models.length === 0 ? s : { ...s, models: [] }));
    this.newImage();
  }

  async setImageModel(modelId: string): Promise<void> {
    if (!this.state.models.some((m) => m.modelId === modelId)) return;
    const threadId = this.threadPage();
    if (threadId !== null && this.state.sessions[threadId]?.mode === "image") {
      try {
        await this.client.setSessionModel(threadId, modelId);
      } catch (error) {
        this.toast("error", "Could not switch image model", errorMessage(error));
        return;
      }
      this.patchMeta(threadId, { modelId });
      this.update((s) => {
        const session = s.sessions[threadId];
        return session === undefined ? s : { ...s, sessions: { ...s.sessions, [threadId]: { ...session, modelId } } };
      });
    }
    this.setPrefs({ imageModelId: modelId });
  }
}
