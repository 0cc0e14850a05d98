// What the settings page asks of the controller: every control calls one of these.

import type { ApprovalMode, ProviderId, ReasoningEffort } from "../api/types";
import type { AppController } from "../app/controllerApi";
import type { ModelEntry } from "../catalog/catalog";
import type { Outcome } from "../controller/providers";
import type { QuorvexAccountHost } from "../usage/QuorvexBalance";
import type { ProviderStatusHost } from "./useProviderStatuses";

export interface ConnectionsHost extends ProviderStatusHost, QuorvexAccountHost {
  loadModels(): Promise<void>;
  setupProvider(id: string, action: "install" | "login"): Promise<Outcome<string>>;
  setOpenRouterKey(apiKey: string, remember: boolean, forget: boolean): Promise<Outcome<void>>;
  requestQuorvexCode(email: string): Promise<Outcome<void>>;
  verifyQuorvexCode(email: string, code: string, remember: boolean): Promise<Outcome<{ email: string; credits: number }>>;
  disconnectQuorvex(forget: boolean): Promise<Outcome<void>>;
  quorvexCheckout(pkg: string): Promise<Outcome<string>>;
  newChat(): void;
  setProvider(provider: ProviderId): void;
  send(text: string): Promise<boolean>;
}

export interface SettingsHost extends ConnectionsHost, AppController {
  goBack(): void;
  providerModels(provider: ProviderId | string): Promise<Outcome<ModelEntry[]>>;
  setDefaultProvider(provider: ProviderId): void;
  setProviderDefaultModel(provider: ProviderId, modelId: string | null): void;
  setProviderDefaultMode(provider: ProviderId, mode: ApprovalMode): void;
  setProviderDefaultEffort(provider: ProviderId, effort: ReasoningEffort | null): void;
  defaultEffortFor(provider: ProviderId): ReasoningEffort | null;
  defaultModeFor(provider: ProviderId): ApprovalMode;
  setGroupBy(groupBy: "project" | "status"): void;
  setTitleEnabled(enabled: boolean): Promise<void>;
  setTitleModel(modelId: string | null): Promise<void>;
  askToNotify(): Promise<boolean>;
  setBypassAll(on: boolean): void;
  clearThreadBypass(): void;
}
