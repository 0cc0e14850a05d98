// Every area's overlays, side by side; mounted once beside the boot gate. Each renders nothing
// until it is opened.

import { HandoffHost } from "../attention/HandoffDialog";
import { DesktopOverlays } from "../desktop/DesktopOverlays";
import { NavigationOverlays } from "../navigation";

export function Overlays() {
  return (
    <>
      <NavigationOverlays />
      <DesktopOverlays />
      <HandoffHost />
    </>
  );
}
