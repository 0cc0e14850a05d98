// The slots of the workspace's views, as the route switch and the main layout mount them. This
// module imports no area: the areas fill the slots through the app root, and the parts that mount
// a slot (the composer's meters, the sidebar's footer) read it here. An empty slot leaves its area empty.

import { createContext, useContext } from "react";
import type { ComponentType } from "react";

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

const ViewsContext = createContext<WorkspaceViews>({});

export const WorkspaceViewsProvider = ViewsContext.Provider;

export function useWorkspaceViews(): WorkspaceViews {
  return useContext(ViewsContext);
}
