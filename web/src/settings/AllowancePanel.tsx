import { useNow } from "../store/react";
import type { ProviderStatus } from "../store/state";
import { AllowanceBar } from "./AllowanceBars";
import { allowanceOf, observedText } from "./providerText";
import { useProviderStatuses } from "./useProviderStatuses";

export const ALLOWANCE_CLOCK_MS = 60_000;

export function AllowanceCard({ status, now }: { status: ProviderStatus; now: number }) {
  const allowance = allowanceOf(status);
  const name = status.name ?? status.id;
  return (
    <div className="flex flex-col gap-2.5 rounded-xl border border-line bg-raised p-4">
      <div className="flex flex-wrap items-baseline gap-x-2">
        <h3 className="text-sm font-semibold">{name}</h3>
        {allowance?.tier && <span className="text-xs text-muted">{allowance.tier}</span>}
        {allowance?.observedAtMs != null && <span className="ml-auto text-xs text-subtle">{observedText(allowance.observedAtMs, now)}</span>}
      </div>
      {allowance ? (
        <>
          <div className="grid gap-3 sm:grid-cols-2">
            {allowance.windows.map((w, i) => (
              <AllowanceBar key={`${w.label}-${i}`} window={w} now={now} name={name} />
            ))}
          </div>
          {allowance.detail && <p className="text-xs text-muted">{allowance.detail}</p>}
        </>
      ) : (
        <p className="text-xs text-muted">
          Allowance unavailable. This provider has not reported a subscription reading yet; refresh after a successful request.
        </p>
      )}
    </div>
  );
}

/** The subscription providers' allowance readings. */
export function AllowancePanel() {
  const { statuses } = useProviderStatuses();
  const now = useNow(ALLOWANCE_CLOCK_MS, statuses.length > 0);
  return (
    <section aria-label="Subscription usage" className="flex flex-col gap-3">
      <h2 className="text-sm font-semibold">Subscription usage</h2>
      {statuses.length === 0 ? (
        <p className="text-sm text-muted">Provider status is unavailable. Refresh Settings after connecting a subscription provider.</p>
      ) : (
        <div className="grid gap-3">
          {statuses.map((status) => (
            <AllowanceCard key={status.id} status={status} now={now} />
          ))}
        </div>
      )}
    </section>
  );
}
