// Every area's overlays, side by side; mounted once beside the boot gate. Each renders nothing
// until it is opened, and each is fenced apart: one that fails leaves the window and the others.

import { HandoffHost } from "../attention/HandoffDialog";
import { DesktopOverlays } from "../desktop/DesktopOverlays";
import { NavigationOverlays } from "../navigation";
import { ErrorBoundary } from "../ui/ErrorBoundary";

/** A failed overlay's panel floats over the window instead of taking a place in it. */
const floating = "fixed bottom-4 left-4 z-50 max-w-sm";

export function Overlays() {
  return (
    <>
      <ErrorBoundary className={floating} area="A dialog">
        <NavigationOverlays />
      </ErrorBoundary>
      <ErrorBoundary className={floating} area="The notices">
        <DesktopOverlays />
      </ErrorBoundary>
      <ErrorBoundary className={floating} area="The handoff dialog">
        <HandoffHost />
      </ErrorBoundary>
    </>
  );
}
