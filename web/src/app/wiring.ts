// Where the entry finds the pieces that other parts of the client build: the controller
// (`createController(client)` exported by src/controller/index.ts) and the desktop bridge. Each is looked up by its module path, so the
// entry builds while a piece is still missing.

import type { ApiClient } from "../api/client";
import type { AppController } from "./controllerApi";

interface ControllerModule {
  createController?: (client: ApiClient) => AppController;
}
interface BridgeModule {
  installZoomBridge?: () => void;
  installLinkOpener?: () => void;
}

const controllerModule = Object.values(
  import.meta.glob<ControllerModule>("../controller/index.ts", { eager: true }),
)[0];
const bridgeModule = Object.values(import.meta.glob<BridgeModule>("../desktop/bridge.ts", { eager: true }))[0];

export const wiring = {
  installDesktopBridge(): void {
    bridgeModule?.installZoomBridge?.();
    bridgeModule?.installLinkOpener?.();
  },
  createController(client: ApiClient): AppController {
    const create = controllerModule?.createController;
    if (!create) throw new Error("Varquel: this build has no controller.");
    return create(client);
  },
};
