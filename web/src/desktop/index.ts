export { createWindowFrame, titlebarOverlayFlag, dragRegionProps, dragExemptSelector } from "./frame";
export type { WindowFrame, DragMode } from "./frame";
export {
  WindowFrameProvider,
  FrameContext,
  TitlebarOverlayContext,
  useWindowFrame,
  useTitlebarOverlay,
} from "./WindowFrameProvider";
export { CaptionButtons } from "./CaptionButtons";
export { CaptionButton } from "./CaptionButton";
export { CaptionSpacer, OverlaySpacer, ShowSidebarButton, PageHeader, WindowDragStrip } from "./chrome";
export { DesktopOverlays } from "./DesktopOverlays";
export { ToastStack } from "./ToastStack";
export { UpdatesPopover, selectUpdates } from "./UpdatesPopover";
export { updateStatusText } from "./updates";
export type { UpdateState, Updater } from "./updates";
export { pickNotifier } from "./notifier";
export type { Notifier } from "./notifier";
