// The controller's provider handoff: the text that carries a thread's work to another provider,
// the review of that text, and the linked thread that starts from it.

import type { ProviderId } from "../api/types";
import { buildHandoffPrompt, HANDOFF_MAX_CHARS } from "../attention/handoff";
import type { ModelEntry } from "../catalog/catalog";
import { providerOfSession } from "../catalog/catalog";
import { busyKeys, isBusy } from "../store/state";
import { GoalsController } from "./goals";

export abstract class HandoffController extends GoalsController {
  /** The handoff text of the thread, or null after a toast that says why it cannot be handed off. */
  prepareProviderHandoff(sourceId: string): string | null {
    const session = this.state.sessions[sourceId];
    const thread = this.state.threads[sourceId];
    if (session === undefined || thread === undefined || thread.fold.order.length === 0) {
      this.toast("info", "No saved context available", "Open a conversation with some history before continuing it elsewhere.");
      return null;
    }
    const sending =
      thread.fold.echoes.some((e) => e.disposition === "sending") ||
      [...this.inflightSends].some((key) => key.startsWith(`${sourceId}\n`));
    if (thread.fold.activeTurnId !== null || session.live?.activeTurnId || sending) {
      this.toast("info", "Stop the current turn first", "Wait for it to finish or stop it before handing work to another provider.");
      return null;
    }
    return buildHandoffPrompt(session, thread);
  }

  /** Refuses, with a toast, a handoff to Muse while Muse answers every approval by itself. */
  private bypassBlocksHandoff(provider: ProviderId): boolean {
    if (provider !== "muse" || !this.state.bypassAll) return false;
    this.toast(
      "info",
      "Disable global approval bypass first",
      "A provider handoff starts with normal approval controls. Turn off Muse's global bypass before continuing.",
    );
    return true;
  }

  /**
   * The provider picker's entry: opens the review of the handoff text when the thread can be
   * handed to that provider. A refusal says why in a toast and opens nothing; choosing the
   * thread's own provider, or an image thread, does nothing. True when the review opened.
   */
  openHandoff(sourceId: string, provider: ProviderId): boolean {
    if (providerOfSession(sourceId) === provider || this.state.sessions[sourceId]?.mode === "image") return false;
    if (this.bypassBlocksHandoff(provider)) return false;
    const context = this.prepareProviderHandoff(sourceId);
    if (context === null) return false;
    this.update((s) => ({ ...s, handoff: { sourceId, provider, context } }));
    return true;
  }

  /** The target provider's models for the review, or null when they could not be loaded. */
  async loadHandoffModels(provider: ProviderId): Promise<ModelEntry[] | null> {
    try {
      return await this.client.listModels(null, provider);
    } catch {
      return null;
    }
  }

  closeHandoff(): void {
    this.update((s) => (s.handoff === null ? s : { ...s, handoff: null }));
  }

  async continueWithProvider(sourceId: string, provider: ProviderId, text: string, modelId?: string | null): Promise<boolean> {
    const session = this.state.sessions[sourceId];
    if (isBusy(this.state, busyKeys.start) || session === undefined || session.mode === "image") return false;
    if (providerOfSession(sourceId) === provider || text.trim() === "" || text.length > HANDOFF_MAX_CHARS) return false;
    if (this.bypassBlocksHandoff(provider)) return false;
    if (this.prepareProviderHandoff(sourceId) === null) return false;
    const cwd = session.mode === "chat" ? null : session.cwd;
    return this.startThread(cwd, text, (id) => this.sendToThread(id, text, {}, false), {}, {
      provider,
      modelId: modelId ?? null,
      sourceId,
    });
  }
}
