// The views that exist in this build, one per slot; the app root provides them.

import { ChatHome, ImageHome, ProjectHome, Sidebar, WelcomeScreen } from "../navigation";
import { UpdatesPopover } from "../desktop/UpdatesPopover";
import { SettingsPage } from "../settings/SettingsPage";
import { UsageChip } from "../settings/UsageChip";
import { UsagePage } from "../usage/UsagePage";
import { ThreadMeters } from "../usage/ThreadMeters";
import { ThreadPage } from "../thread/ThreadPage";
import { Overlays } from "./Overlays";
import type { WorkspaceViews } from "./viewSlots";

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
