// The workspace's views, as the route switch and the main layout mount them. Each view is built by
// its own part of the client and registered here; a missing one leaves its area empty.

import { createContext, useContext } from "react";
import type { ComponentType } from "react";
import { ChatHome, ImageHome, ProjectHome, Sidebar, WelcomeScreen } from "../navigation";
import { UpdatesPopover } from "../desktop/UpdatesPopover";
import { SettingsPage } from "../settings/SettingsPage";
import { UsageChip } from "../settings/UsageChip";
import { UsagePage } from "../usage/UsagePage";
import { ThreadMeters } from "../usage/ThreadMeters";
import { ThreadPage } from "../thread/ThreadPage";
import { Overlays } from "./Overlays";

export interface WorkspaceViews {
  Sidebar?: ComponentType;
  UsagePage?: ComponentType;
  SettingsPage?: ComponentType;
  ThreadPage?: ComponentType<{ sessionId: string }>;
  ChatHome?: ComponentType;
  ImageHome?: ComponentType;
  ProjectHome?: ComponentType<{ cwd: string | null }>;
  WelcomeScreen?: ComponentType;
  /** The thread meters in the composer's toolbar (context, speed, cost). */
  ThreadMeters?: ComponentType<{ sessionId: string }>;
  /** The usage chip and the updates button of the sidebar's footer. */
  SidebarUsageChip?: ComponentType;
  SidebarUpdatesButton?: ComponentType;
  /** Mounted once beside the boot gate: palette, add-project dialog, toasts, caption buttons. */
  Overlays?: ComponentType;
}

/** The views that exist in this build. */
export const builtInViews: WorkspaceViews = {
  Sidebar,
  ChatHome,
  ImageHome,
  ProjectHome,
  WelcomeScreen,
  SidebarUpdatesButton: UpdatesPopover,
  UsagePage,
  SettingsPage,
  ThreadMeters,
  SidebarUsageChip: UsageChip,
  ThreadPage,
  Overlays,
};

const ViewsContext = createContext<WorkspaceViews>(builtInViews);

export const WorkspaceViewsProvider = ViewsContext.Provider;

export function useWorkspaceViews(): WorkspaceViews {
  return useContext(ViewsContext);
}
