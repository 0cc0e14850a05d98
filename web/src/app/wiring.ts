// Where the entry finds the desktop bridge (the zoom bridge and the external-link opener), which
// another part of the client builds. It is looked up by its module path, so the entry builds, and
// runs in a browser, without it; it does nothing outside the desktop shell anyway.

interface BridgeModule {
  installZoomBridge?: () => void;
  installLinkOpener?: () => void;
}

const bridgeModule = Object.values(import.meta.glob<BridgeModule>("../desktop/bridge.ts", { eager: true }))[0];

export function installDesktopBridge(): void {
  bridgeModule?.installZoomBridge?.();
  bridgeModule?.installLinkOpener?.();
}
