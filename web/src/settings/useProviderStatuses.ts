import { useEffect } from "react";
import { shallowEqual, useController, useStore, type ControllerLike } from "../store/react";
import type { ProviderStatus } from "../store/state";

export const PROVIDER_STATUS_POLL_MS = 60_000;

export interface ProviderStatusHost extends ControllerLike {
  loadProviderStatuses(refresh?: boolean): Promise<boolean>;
}

/** Keeps the provider statuses fresh while mounted; the subscription providers, in server order. */
export function useProviderStatuses<C extends ProviderStatusHost = ProviderStatusHost>(): {
  controller: C;
  statuses: ProviderStatus[];
} {
  const controller = useController<C>();
  useEffect(() => {
    const load = () => void controller.loadProviderStatuses(false);
    load();
    const handle = setInterval(load, PROVIDER_STATUS_POLL_MS);
    window.addEventListener("focus", load);
    return () => {
      clearInterval(handle);
      window.removeEventListener("focus", load);
    };
  }, [controller]);
  const statuses = useStore((s) => s.providerStatuses.filter((p) => p.kind === "subscription"), shallowEqual);
  return { controller, statuses };
}
