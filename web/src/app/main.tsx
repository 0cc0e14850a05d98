// The script entry: desktop bridge, then the app in strict mode.
import "../styles/index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { ConnectPage } from "../api/ConnectPage";
import { createController } from "../controller";
import { AppEntry } from "./AppRoot";
import { installDesktopBridge } from "./wiring";

installDesktopBridge();

const rootElement = document.getElementById("root");
if (!rootElement) throw new Error("Varquel: missing #root element.");

createRoot(rootElement).render(
  <StrictMode>
    <AppEntry createController={(client) => createController(client)} ConnectPage={ConnectPage} />
  </StrictMode>,
);
