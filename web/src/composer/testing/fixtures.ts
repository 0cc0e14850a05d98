// Shared pieces of the composer's and the model controller's tests: a model entry, the page
// facilities jsdom lacks, and a booted controller over the fake client.

import { act, waitFor } from "@testing-library/react";
import { expect } from "vitest";
import { Controller } from "../../controller";
import type { FakeApi } from "../../controller/testing/fakeApi";
import { memoryPlatform } from "../../store/memoryPlatform";
import type { Route } from "../../store/routes";

export { modelEntry } from "../../catalog/testing";

/** What Radix and the composer use of the page that jsdom does not have. */
export function installPageStubs(): void {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollIntoView ??= () => {};
  Element.prototype.hasPointerCapture ??= () => false;
  Element.prototype.releasePointerCapture ??= () => {};
}

/** A controller booted with real timers over the fake client, on the route (its thread loaded). */
export async function bootOnRoute(api: FakeApi, route: Route, prefs: Record<string, unknown> = { provider: "muse" }): Promise<Controller> {
  const c = new Controller(api.client, memoryPlatform({ prefs }));
  c.start();
  await waitFor(() => expect(c.state.boot).toBe("ready"));
  act(() => c.navigate(route));
  await waitFor(() => expect(c.state.route).toEqual(route));
  if (route.kind === "thread") await waitFor(() => expect(c.state.threads[route.sessionId]?.load).toBe("ready"));
  return c;
}
