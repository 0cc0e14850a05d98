import { CaptionButtons } from "./CaptionButtons";
import { ToastStack } from "./ToastStack";

/** The desktop area's overlays: the toast stack and the window's caption buttons. */
export function DesktopOverlays() {
  return (
    <>
      <ToastStack />
      <CaptionButtons />
    </>
  );
}
