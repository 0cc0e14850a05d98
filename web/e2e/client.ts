// The client build the browser tests serve: made once for all test files by the global set-up.

import { inject } from "vitest";

declare module "vitest" {
  export interface ProvidedContext {
    clientDist: string;
  }
}

/** The folder of the production build of the client (index.html and its one script). */
export function builtClient(): string {
  const dist = inject("clientDist");
  if (!dist) throw new Error("no client build: run the browser tests with e2e/vitest.config.ts");
  return dist;
}
