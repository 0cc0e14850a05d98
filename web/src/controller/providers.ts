// The controller's provider operations: agent set-up, the OpenRouter key, the Quorvex account and
// checkout, the model lists that the settings and usage pages read on their own, and the usage
// report. Each resolves to an outcome the view shows as it is; none throws.
//
// An API key passes through here only on its way to the server's key endpoint: it is never kept
// in the store, in preferences or in browser storage, and never put into a message.

import { errorMessage } from "../api/errors";
import { providerIds, type ModelEntry } from "../catalog/catalog";
import type { ProviderId } from "../api/types";
import { asRecord } from "../fold/values";
import { httpsUrl, normalizeQuorvexAccount, type QuorvexAccount } from "../settings/providerText";
import { normalizeUsageReport, type UsageReport } from "../usage/usageView";
import { ActionsController } from "./actions";

export type Outcome<T> = { ok: true; value: T } | { ok: false; message: string };

export const NO_CHECKOUT_LINK = "Stripe did not return a checkout link.";

async function outcome<T>(run: () => Promise<T>): Promise<Outcome<T>> {
  try {
    return { ok: true, value: await run() };
  } catch (error) {
    return { ok: false, message: errorMessage(error) };
  }
}

export abstract class ProvidersController extends ActionsController {
  /** Opens an agent's install or sign-in terminal; the server's message on success. */
  setupProvider(id: string, action: "install" | "login"): Promise<Outcome<string>> {
    return outcome(async () => {
      const reply = asRecord(await this.client.setupProvider(id, action));
      return typeof reply?.message === "string" ? reply.message : "";
    });
  }

  /**
   * Sends the OpenRouter key to the server: a non-empty key is used (and, remembered, saved in the
   * system credential store); an empty key clears the session key, or with `forget` the saved one.
   */
  setOpenRouterKey(apiKey: string, remember: boolean, forget: boolean): Promise<Outcome<void>> {
    return outcome(() => this.client.setOpenRouterKey(apiKey, { remember, forget }));
  }

  requestQuorvexCode(email: string): Promise<Outcome<void>> {
    return outcome(() => this.client.requestQuorvexCode(email));
  }

  /** The verified user (e-mail and credits). */
  verifyQuorvexCode(email: string, code: string, remember: boolean): Promise<Outcome<QuorvexAccount["user"]>> {
    return outcome(async () => {
      const user = asRecord(asRecord(await this.client.verifyQuorvexCode(email, code, remember))?.user);
      return {
        email: typeof user?.email === "string" ? user.email : email,
        credits: typeof user?.credits === "number" && Number.isFinite(user.credits) ? user.credits : 0,
      };
    });
  }

  disconnectQuorvex(forget: boolean): Promise<Outcome<void>> {
    return outcome(() => this.client.disconnectQuorvex(forget));
  }

  quorvexAccount(): Promise<Outcome<QuorvexAccount>> {
    return outcome(async () => {
      const account = normalizeQuorvexAccount(await this.client.quorvexAccount());
      if (account === null) throw new Error("The Quorvex account could not be read.");
      return account;
    });
  }

  /** The checkout address; only an https address is accepted from the server. */
  quorvexCheckout(pkg: string): Promise<Outcome<string>> {
    return outcome(async () => {
      const url = httpsUrl(asRecord(await this.client.createQuorvexCheckout(pkg))?.url);
      if (url === null) throw new Error(NO_CHECKOUT_LINK);
      return url;
    });
  }

  /** One provider's model list, apart from the store's list of the page on screen. */
  providerModels(provider: ProviderId | string): Promise<Outcome<ModelEntry[]>> {
    return outcome(() => this.client.listModels(null, provider));
  }

  /**
   * Every provider's models, for pricing what any thread spent: the lists that load are joined
   * (the first entry of an id wins), the ones that fail are left out.
   */
  async pricedModels(): Promise<ModelEntry[]> {
    const lists = await Promise.all(providerIds.map((id) => this.client.listModels(null, id).catch(() => [] as ModelEntry[])));
    const seen = new Set<string>();
    const models: ModelEntry[] = [];
    for (const entry of lists.flat()) {
      if (seen.has(entry.modelId)) continue;
      seen.add(entry.modelId);
      models.push(entry);
    }
    return models;
  }

  usageReport(days?: number): Promise<Outcome<UsageReport>> {
    return outcome(async () => normalizeUsageReport(await this.client.usage(days)));
  }
}
