import { CaptionButtons } from "./CaptionButtons";

/** The desktop area's overlays: the window's caption buttons. */
export function DesktopOverlays() {
  return <CaptionButtons />;
}
