// How a provider's state reads: its status line, allowance readings, subscription texts, model
// prices, and the readers of the loosely typed parts of a provider status.

import type { ModelEntry } from "../catalog/catalog";
import { asRecord } from "../fold/values";
import { formatRelativeTime } from "../format/format";
import type { ProviderStatus } from "../store/state";

export interface ProviderSetup {
  installed: boolean;
  authenticated: boolean | null;
  installCommand: string;
  loginCommand: string;
  docsUrl: string | null;
  /** What keeps an agent whose own program is there from running, and how to mend it. */
  missing: string | null;
}

export interface ProviderCredentials {
  persistentSupported: boolean;
  saved: boolean | null;
  source: string;
  error: string | null;
}

export interface AllowanceWindow {
  label: string;
  usedPercent: number;
  resetsAtMs: number | null;
}

export interface Allowance {
  tier: string | null;
  observedAtMs: number | null;
  windows: AllowanceWindow[];
  detail: string | null;
}

export interface QuorvexSubscription {
  id: string;
  packageId: string;
  status: string;
  currentPeriodEnd?: number;
  cancelAtPeriodEnd: boolean;
}

export interface QuorvexAccount {
  user: { email: string; credits: number };
  subscriptions: QuorvexSubscription[] | null;
  subscriptionError: string | null;
}

const str = (v: unknown): string | null => (typeof v === "string" ? v : null);
const finite = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

export function setupOf(status: ProviderStatus | undefined): ProviderSetup | null {
  const s = asRecord(status?.setup);
  if (!s) return null;
  return {
    installed: s.installed === true,
    authenticated: typeof s.authenticated === "boolean" ? s.authenticated : null,
    installCommand: str(s.installCommand) ?? "",
    loginCommand: str(s.loginCommand) ?? "",
    docsUrl: str(s.docsUrl),
    missing: str(s.missing) || null,
  };
}

export function credentialsOf(status: ProviderStatus | undefined): ProviderCredentials | null {
  const c = asRecord(status?.credentials);
  if (!c) return null;
  return {
    persistentSupported: c.persistentSupported === true,
    saved: typeof c.saved === "boolean" ? c.saved : null,
    source: str(c.source) ?? "none",
    error: str(c.error) || null,
  };
}

export function allowanceOf(status: ProviderStatus | undefined): Allowance | null {
  const a = asRecord(status?.allowance);
  if (!a) return null;
  const windows = (Array.isArray(a.windows) ? a.windows : []).flatMap((raw): AllowanceWindow[] => {
    const w = asRecord(raw);
    const used = finite(w?.usedPercent);
    if (!w || used === null) return [];
    return [{ label: str(w.label) ?? "", usedPercent: used, resetsAtMs: finite(w.resetsAtMs) }];
  });
  return { tier: str(a.tier) || null, observedAtMs: finite(a.observedAtMs), windows, detail: str(a.detail) || null };
}

/** An address the server supplied, only when it is https; anything else is not opened. */
export function httpsUrl(value: unknown): string | null {
  if (typeof value !== "string") return null;
  try {
    const url = new URL(value);
    return url.protocol === "https:" && url.hostname !== "" ? url.href : null;
  } catch {
    return null;
  }
}

export function ageText(timeMs: number, now: number): string {
  const age = formatRelativeTime(new Date(timeMs).toISOString(), now);
  return age === "now" ? "just now" : `${age} ago`;
}

export function cliStatusText(status: ProviderStatus | undefined, now: number = Date.now()): string {
  const setup = setupOf(status);
  if (!setup) return status ? "Status unavailable. Refresh to retry." : "Checking provider status…";
  if (!setup.installed) return setup.missing ?? "CLI not installed";
  if (setup.authenticated === true) return "Signed in · verified";
  if (setup.authenticated === false) return "Sign-in required";
  const verified = finite(status?.verifiedAtMs);
  if (verified !== null) return `Verified by a successful request ${ageText(verified, now)}. Live sign-in checks unavailable.`;
  if (status?.id === "muse") return "CLI installed · Muse has no independent sign-in check. Verify with a test chat below.";
  return "CLI installed · verification unavailable. Refresh to retry.";
}

/** Whether an agent's status line carries the check mark. */
export function cliVerified(status: ProviderStatus | undefined): boolean {
  const setup = setupOf(status);
  if (!setup) return false;
  if (setup.authenticated === true) return true;
  return setup.installed && setup.authenticated !== false && finite(status?.verifiedAtMs) !== null;
}

export function observedText(timeMs: number, now: number): string {
  return `observed ${ageText(timeMs, now)}`;
}

export type Tone = "danger" | "warn" | "accent";

export function allowanceTone(percent: number): Tone {
  if (percent >= 90) return "danger";
  if (percent >= 75) return "warn";
  return "accent";
}

export const toneBarClass: Readonly<Record<Tone, string>> = {
  danger: "bg-danger",
  warn: "bg-warn",
  accent: "bg-accent",
};

export function clampPercent(percent: number): number {
  return Math.min(100, Math.max(0, percent));
}

export function packageLabel(id: string): string {
  return id === "monthly_10" ? "Monthly subscription" : id.replace(/[_-]/g, " ");
}

export function subscriptionStatusText(subscription: QuorvexSubscription): string {
  let text = subscription.status.replace(/_/g, " ");
  if (subscription.currentPeriodEnd !== undefined) {
    const date = new Date(subscription.currentPeriodEnd * 1000).toLocaleDateString(undefined, { dateStyle: "short" });
    if (subscription.cancelAtPeriodEnd) text += ` · ends ${date}`;
    else if (subscription.status === "active" || subscription.status === "trialing") text += ` · renews ${date}`;
    else text += ` · period ends ${date}`;
  }
  return text;
}

export function normalizeQuorvexAccount(reply: unknown): QuorvexAccount | null {
  const r = asRecord(reply);
  const user = asRecord(r?.user);
  if (!r || !user) return null;
  const subscriptions = Array.isArray(r.subscriptions)
    ? r.subscriptions.flatMap((raw): QuorvexSubscription[] => {
        const s = asRecord(raw);
        if (!s) return [];
        const end = finite(s.currentPeriodEnd);
        return [
          {
            id: str(s.id) ?? "",
            packageId: str(s.packageId) ?? "",
            status: str(s.status) ?? "",
            ...(end !== null ? { currentPeriodEnd: end } : {}),
            cancelAtPeriodEnd: s.cancelAtPeriodEnd === true,
          },
        ];
      })
    : null;
  return {
    user: { email: str(user.email) ?? "", credits: finite(user.credits) ?? 0 },
    subscriptions,
    subscriptionError: str(r.subscriptionError) || null,
  };
}

export function formatCredits(credits: number): string {
  return credits.toLocaleString(undefined, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

const priceNumber = (n: number): string => n.toLocaleString(undefined, { maximumFractionDigits: 4 });

function priceAmount(n: number, currency: string | null): string {
  const code = currency ?? "USD";
  if (code === "USD") return `$${priceNumber(n)}`;
  if (code === "credits") return `${priceNumber(n)} credits`;
  return priceNumber(n);
}

export function modelPriceText(model: ModelEntry): string {
  const cost = model.cost;
  if (!cost) return "";
  if (cost.image !== undefined) return ` · ${priceAmount(cost.image, cost.currency)}/image`;
  return ` · ${priceAmount(cost.input, cost.currency)}/${priceAmount(cost.output, cost.currency)} per 1M`;
}
