// Every area's overlays, side by side; mounted once beside the boot gate.

import { HandoffHost } from "../attention/HandoffDialog";
import { DesktopOverlays } from "../desktop/DesktopOverlays";

export function Overlays() {
  return (
    <>
      <DesktopOverlays />
      <HandoffHost />
    </>
  );
}
