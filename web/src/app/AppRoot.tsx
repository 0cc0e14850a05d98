import { LazyMotion, MotionConfig, domAnimation } from "framer-motion";
import { useEffect, useState } from "react";
import type { ComponentType } from "react";
import { ApiClient } from "../api/client";
import { createWindowFrame, titlebarOverlayFlag } from "../desktop/frame";
import { WindowFrameProvider } from "../desktop/WindowFrameProvider";
import { TooltipProvider } from "../ui/Tooltip";
import { ThemeApplier, NarrowCollapse, ZoomApplier } from "./appliers";
import { ControllerProvider } from "../store/react";
import { BootGate } from "./BootGate";
import type { AppController } from "./controllerApi";
import { GlobalShortcuts } from "./shortcuts";
import { builtInViews } from "./views";
import { WorkspaceViewsProvider, type WorkspaceViews } from "./viewSlots";

export type CreateController = (client: ApiClient) => AppController;

export interface AppRootProps {
  client: ApiClient;
  /** Makes the one controller over the client; called once, on the first render. */
  createController: CreateController;
  /** The views that fill the workspace's slots; this build's own unless given. */
  views?: WorkspaceViews;
}

export function AppRoot({ client, createController, views = builtInViews }: AppRootProps) {
  const [controller] = useState(() => createController(client));
  const [frame] = useState(createWindowFrame);
  const { Overlays } = views;

  // Start after mounting and stop on unmount; strict mode's extra unmount and mount run stop, then start again.
  useEffect(() => controller.start(), [controller]);

  return (
    <ControllerProvider controller={controller}>
      {/* The animation features the views use (no layout animation or drag: the toasts slide and
          swipe by hand); spring and presence animations drop their movement when the user asks
          for less motion. */}
      <LazyMotion features={domAnimation} strict>
        <MotionConfig reducedMotion="user">
          <TooltipProvider>
            <WindowFrameProvider frame={frame} overlay={titlebarOverlayFlag()}>
              <ThemeApplier />
              <ZoomApplier />
              <NarrowCollapse />
              <GlobalShortcuts />
              <WorkspaceViewsProvider value={views}>
                <BootGate />
                {Overlays && <Overlays />}
              </WorkspaceViewsProvider>
            </WindowFrameProvider>
          </TooltipProvider>
        </MotionConfig>
      </LazyMotion>
    </ControllerProvider>
  );
}

export interface AppEntryProps {
  createController: CreateController;
  /** The connect page; given "done", which reloads the workspace afresh. */
  ConnectPage: ComponentType<{ onDone: () => void }>;
  makeClient?: () => ApiClient;
}

/** At "#/connect" the connect page shows, and no client or controller is made until it is done. */
export function AppEntry({ createController, ConnectPage, makeClient = () => new ApiClient() }: AppEntryProps) {
  const [connecting, setConnecting] = useState(() => window.location.hash === "#/connect");
  if (connecting) {
    return (
      <ConnectPage
        onDone={() => {
          setConnecting(false);
          window.location.replace(window.location.pathname);
        }}
      />
    );
  }
  return <ClientRoot makeClient={makeClient} createController={createController} />;
}

function ClientRoot({ makeClient, createController }: { makeClient: () => ApiClient; createController: CreateController }) {
  const [client] = useState(makeClient);
  return <AppRoot client={client} createController={createController} />;
}
