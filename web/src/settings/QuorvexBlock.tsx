import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import type { ProviderStatus } from "../store/state";
import { Button } from "../ui";
import { SubscriptionLines, SUBSCRIPTION_UNREADABLE } from "../usage/QuorvexBalance";
import type { ConnectionsHost } from "./host";
import { credentialsOf, formatCredits, type QuorvexAccount } from "./providerText";

export const PAYMENT_POLL_MS = 4000;

export const checkoutPackages = [
  { id: "monthly_10", label: "Subscribe · £10/month" },
  { id: "topup_5", label: "Top up £5 · 400 credits" },
  { id: "topup_10", label: "Top up £10 · 850 credits" },
  { id: "topup_20", label: "Top up £20 · 1,750 credits" },
] as const;

/** Only digits, at most six. */
export function codeDigits(text: string): string {
  return text.replace(/\D/g, "").slice(0, 6);
}

export interface QuorvexBlockProps {
  controller: ConnectionsHost;
  status: ProviderStatus | undefined;
  busy: boolean;
  /** Runs one action of the section under its busy flag. */
  run: (action: () => Promise<void>) => Promise<void>;
  say: (message: string) => void;
  /** Refreshes the statuses (awaited) and reloads the models. */
  refreshAfterChange: () => Promise<void>;
}

/** Quorvex: e-mail sign-in, the credit balance, subscriptions and checkout. */
export function QuorvexBlock({ controller, status, busy, run, say, refreshAfterChange }: QuorvexBlockProps) {
  const configured = status?.configured === true;
  const credentials = credentialsOf(status);
  const [account, setAccount] = useState<QuorvexAccount | null>(null);
  const [email, setEmail] = useState("");
  const [code, setCode] = useState("");
  const [codeSent, setCodeSent] = useState(false);
  const [checkoutUrl, setCheckoutUrl] = useState("");
  const [awaiting, setAwaiting] = useState(false);
  const baseline = useRef<number | null>(null);
  const accountRef = useRef<QuorvexAccount | null>(null);
  accountRef.current = account;

  useEffect(() => {
    if (!configured) return;
    let current = true;
    void controller.quorvexAccount().then((result) => {
      if (current) setAccount(result.ok ? result.value : null);
    });
    return () => {
      current = false;
    };
  }, [controller, configured]);

  // Payment polling: at once, every 4 s, on focus and on visibility changes; never overlapping.
  useEffect(() => {
    if (!awaiting) return;
    let stopped = false;
    let running = false;
    const poll = async () => {
      if (stopped || running || document.visibilityState === "hidden") return;
      running = true;
      const result = await controller.quorvexAccount();
      running = false;
      if (stopped || !result.ok) return;
      setAccount(result.value);
      const credits = result.value.user.credits;
      const before = baseline.current ?? 0;
      if (credits > before) {
        stopped = true;
        setAwaiting(false);
        setCheckoutUrl("");
        say(`Payment received — ${(credits - before).toLocaleString()} credits added. Your balance is now ${credits.toLocaleString()} credits.`);
        void controller.loadModels();
      }
    };
    void poll();
    const handle = setInterval(() => void poll(), PAYMENT_POLL_MS);
    const onEvent = () => void poll();
    window.addEventListener("focus", onEvent);
    document.addEventListener("visibilitychange", onEvent);
    return () => {
      stopped = true;
      clearInterval(handle);
      window.removeEventListener("focus", onEvent);
      document.removeEventListener("visibilitychange", onEvent);
    };
  }, [awaiting, controller, say]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const mail = email.trim();
    if (mail === "") return;
    if (!codeSent) {
      void run(async () => {
        const result = await controller.requestQuorvexCode(mail);
        if (!result.ok) return say(result.message);
        setCodeSent(true);
        say("A six-digit sign-in code was sent. It expires in 10 minutes.");
      });
      return;
    }
    if (code.length !== 6) return;
    void run(async () => {
      const verified = await controller.verifyQuorvexCode(mail, code.trim(), credentials?.persistentSupported === true);
      if (!verified.ok) return say(verified.message);
      const loaded = await controller.quorvexAccount();
      setAccount(
        loaded.ok ? loaded.value : { user: verified.value, subscriptions: null, subscriptionError: SUBSCRIPTION_UNREADABLE },
      );
      setCode("");
      setCodeSent(false);
      say("Quorvex is connected and stored securely on this computer.");
      await refreshAfterChange();
    });
  };

  const refreshBalance = () =>
    void run(async () => {
      const result = await controller.quorvexAccount();
      if (!result.ok) return say(result.message);
      setAccount(result.value);
      say("Quorvex balance refreshed.");
    });

  const disconnect = () =>
    void run(async () => {
      const result = await controller.disconnectQuorvex(credentials?.saved === true);
      if (!result.ok) return say(result.message);
      setAccount(null);
      say("Quorvex disconnected. Your personal OpenRouter key is unchanged.");
      await refreshAfterChange();
    });

  const checkout = useCallback(
    (pkg: string) =>
      void run(async () => {
        const result = await controller.quorvexCheckout(pkg);
        if (!result.ok) return say(result.message);
        baseline.current = accountRef.current?.user.credits ?? 0;
        setCheckoutUrl(result.value);
        say("Your secure Stripe checkout is ready. Your balance will update automatically after payment.");
      }),
    [controller, run, say],
  );

  return (
    <div className="flex flex-col gap-3 px-4 py-4" data-provider="quorvex">
      <div>
        <h3 className="text-sm font-semibold">Quorvex</h3>
        <p className="text-xs text-muted">
          Managed model access using a shared credit balance. Sign in by email; the account token stays in the OS credential store.
        </p>
      </div>
      {account === null ? (
        <form className="flex flex-col gap-2" onSubmit={submit}>
          <label className="flex flex-col gap-1 text-sm">
            <span className="font-medium">Email address</span>
            <input
              type="email"
              autoComplete="email"
              value={email}
              onChange={(e) => setEmail(e.target.value)}
              className="h-8 rounded-lg border border-line bg-raised px-2 text-sm"
            />
          </label>
          {codeSent && (
            <label className="flex flex-col gap-1 text-sm">
              <span className="font-medium">Six-digit code</span>
              <input
                inputMode="numeric"
                autoComplete="one-time-code"
                value={code}
                onChange={(e) => setCode(codeDigits(e.target.value))}
                className="h-8 w-32 rounded-lg border border-line bg-raised px-2 font-mono text-sm tracking-widest"
              />
            </label>
          )}
          <Button
            type="submit"
            size="sm"
            variant="accent"
            className="self-start"
            disabled={busy || email.trim() === "" || (codeSent && code.length !== 6)}
          >
            {codeSent ? "Verify & connect" : "Email me a code"}
          </Button>
        </form>
      ) : (
        <>
          <div className="flex flex-wrap items-center gap-2 text-sm">
            <span>Connected as {account.user.email}</span>
            <span className="text-muted">{formatCredits(account.user.credits)} credits available</span>
            <span className="ml-auto flex gap-2">
              <Button size="sm" disabled={busy} onClick={refreshBalance}>
                Refresh
              </Button>
              <Button size="sm" variant="danger" disabled={busy} onClick={disconnect}>
                Disconnect
              </Button>
            </span>
          </div>
          <div className="grid gap-3 sm:grid-cols-2">
            <div className="flex flex-col gap-2 rounded-lg bg-sunken p-3">
              <h4 className="text-xs font-semibold">Quorvex subscription</h4>
              <p className="text-xs text-muted">900 credits each month for £10. Subscription and top-up credits use the same available balance.</p>
              <SubscriptionLines account={account} />
              <Button size="sm" className="self-start" disabled={busy} onClick={() => checkout("monthly_10")}>
                {checkoutPackages[0].label}
              </Button>
            </div>
            <div className="flex flex-col gap-2 rounded-lg bg-sunken p-3">
              <h4 className="text-xs font-semibold">Top up credits</h4>
              <p className="text-xs text-muted">One-time credit purchases. Added credits appear in your available balance after checkout.</p>
              {checkoutPackages.slice(1).map((p) => (
                <Button key={p.id} size="sm" className="self-start" disabled={busy} onClick={() => checkout(p.id)}>
                  {p.label}
                </Button>
              ))}
            </div>
          </div>
          {checkoutUrl && (
            <a
              href={checkoutUrl}
              target="_blank"
              rel="noreferrer noopener"
              onClick={() => setAwaiting(true)}
              className="self-start text-sm font-medium text-accent-text hover:underline"
            >
              Continue to secure Stripe checkout
            </a>
          )}
          {awaiting && <p className="text-xs text-muted">Waiting for payment confirmation… You can return here when checkout is complete.</p>}
        </>
      )}
    </div>
  );
}
