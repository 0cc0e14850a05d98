import type { ProviderStatus } from "../store/state";
import { AllowanceBar } from "./AllowanceBars";
import { allowanceOf, observedText } from "./providerText";

/** An agent's allowance reading inside the Connections section. */
export function AllowanceBox({ status, now }: { status: ProviderStatus; now: number }) {
  const allowance = allowanceOf(status);
  if (!allowance) return null;
  const name = status.name ?? status.id;
  return (
    <div className="flex flex-col gap-2 rounded-lg bg-sunken p-3">
      <div className="flex flex-wrap items-baseline gap-x-2 text-xs">
        <span className="font-semibold">Subscription allowance</span>
        {allowance.tier && <span className="text-muted">{allowance.tier}</span>}
        {allowance.observedAtMs !== null && <span className="text-subtle">{observedText(allowance.observedAtMs, now)}</span>}
      </div>
      {allowance.windows.map((w, i) => (
        <AllowanceBar key={`${w.label}-${i}`} window={w} now={now} name={name} toned={false} />
      ))}
      {allowance.detail && <p className="text-xs text-muted">{allowance.detail}</p>}
    </div>
  );
}
