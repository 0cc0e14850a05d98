import { RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { Outcome } from "../controller/providers";
import { formatCredits, packageLabel, subscriptionStatusText, type QuorvexAccount } from "../settings/providerText";
import { StatCard } from "../settings/StatCard";
import { useController, type ControllerLike } from "../store/react";
import { Button } from "../ui";

export interface QuorvexAccountHost extends ControllerLike {
  quorvexAccount(): Promise<Outcome<QuorvexAccount>>;
}

export const SUBSCRIPTION_UNREADABLE = "Subscription details could not be read. Refresh to retry.";

/** The lines of an account's subscription list. */
export function SubscriptionLines({ account }: { account: QuorvexAccount }) {
  if (account.subscriptions === null) return <p className="text-xs text-muted">{account.subscriptionError ?? SUBSCRIPTION_UNREADABLE}</p>;
  if (account.subscriptions.length === 0) return <p className="text-xs text-muted">No Quorvex subscription.</p>;
  return (
    <ul className="text-xs text-muted">
      {account.subscriptions.map((s) => (
        <li key={s.id}>
          {packageLabel(s.packageId)} · {subscriptionStatusText(s)}
        </li>
      ))}
    </ul>
  );
}

/** The Quorvex credit balance of the usage page. */
export function QuorvexBalance({ configured }: { configured: boolean }) {
  const controller = useController<QuorvexAccountHost>();
  const [account, setAccount] = useState<QuorvexAccount | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  const load = useCallback(async () => {
    setLoading(true);
    setError(null);
    const result = await controller.quorvexAccount();
    if (!alive.current) return;
    setLoading(false);
    if (result.ok) setAccount(result.value);
    else {
      setAccount(null);
      setError(result.message);
    }
  }, [controller]);
  useEffect(() => {
    void load();
  }, [load, configured]);

  return (
    <section aria-label="Quorvex balance" className="flex flex-col gap-3">
      <div className="flex items-center gap-2">
        <h2 className="text-sm font-semibold">Quorvex balance</h2>
        {account && <span className="text-xs text-muted">{account.user.email}</span>}
        <Button variant="ghost" size="sm" className="ml-auto" aria-label="Refresh Quorvex balance" disabled={loading} onClick={() => void load()}>
          <RefreshCw size={13} aria-hidden /> Refresh
        </Button>
      </div>
      {account ? (
        <div className="grid gap-3 sm:grid-cols-2">
          <StatCard label="Credits available" value={`${formatCredits(account.user.credits)} credits`} detail="Used for Quorvex model requests" />
          <div className="flex flex-col gap-1 rounded-xl border border-line p-4 text-xs">
            <p>Subscription and top-up credits share this balance.</p>
            <SubscriptionLines account={account} />
          </div>
        </div>
      ) : loading ? (
        <p className="text-sm text-muted">Reading Quorvex account details…</p>
      ) : error ? (
        <div className="flex items-center gap-2 text-sm">
          <span role="alert" className="text-danger-text">
            {error}
          </span>
          <Button size="sm" onClick={() => void load()}>
            <RefreshCw size={13} aria-hidden /> Retry
          </Button>
        </div>
      ) : null}
    </section>
  );
}
