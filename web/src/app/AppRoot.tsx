import { useEffect, useState } from "react";
import type { ComponentType } from "react";
import { TooltipProvider } from "../ui/Tooltip";
import { ThemeApplier, NarrowCollapse, ZoomApplier } from "./appliers";
import { ControllerProvider } from "../store/react";
import { BootGate } from "./BootGate";
import type { AppController } from "./controllerApi";
import { GlobalShortcuts } from "./shortcuts";
import { useWorkspaceViews } from "./views";

export interface AppRootProps {
  /** Makes the one controller; called once, on the first render. */
  createController: () => AppController;
}

export function AppRoot({ createController }: AppRootProps) {
  const [controller] = useState(createController);
  const { Overlays } = useWorkspaceViews();

  // Start after mounting and stop on unmount; strict mode's extra unmount and mount run stop, then start again.
  useEffect(() => controller.start(), [controller]);

  return (
    <ControllerProvider controller={controller}>
      <TooltipProvider>
        <ThemeApplier />
        <ZoomApplier />
        <NarrowCollapse />
        <GlobalShortcuts />
        <BootGate />
        {Overlays && <Overlays />}
      </TooltipProvider>
    </ControllerProvider>
  );
}

export interface AppEntryProps extends AppRootProps {
  /** The connect page; given "done", which reloads the workspace afresh. */
  ConnectPage?: ComponentType<{ onDone: () => void }>;
}

/** At "#/connect" the connect page shows, and no controller is made until it is done. */
export function AppEntry({ createController, ConnectPage }: AppEntryProps) {
  const [connecting, setConnecting] = useState(() => window.location.hash === "#/connect");
  if (connecting && ConnectPage) {
    return (
      <ConnectPage
        onDone={() => {
          setConnecting(false);
          window.location.replace(window.location.pathname);
        }}
      />
    );
  }
  return <AppRoot createController={createController} />;
}
