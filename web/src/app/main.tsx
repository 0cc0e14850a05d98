// The script entry: desktop bridge, then the app in strict mode.
import "../styles/index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { ConnectPage } from "../api/ConnectPage";
import { createController } from "../controller";
import { pickNotifier } from "../desktop/notifier";
import { AppEntry } from "./AppRoot";
import { installDesktopBridge } from "./wiring";

installDesktopBridge();

const rootElement = document.getElementById("root");
if (!rootElement) throw new Error("Varquel: missing #root element.");

createRoot(rootElement).render(
  <StrictMode>
    <AppEntry
      createController={(client) => {
        const controller = createController(client);
        const notifier = pickNotifier();
        if (notifier) controller.attachNotifier(notifier);
        return controller;
      }}
      ConnectPage={ConnectPage}
    />
  </StrictMode>,
);
