// Every area's overlays, side by side: each renders nothing until it is opened.

import { NavigationOverlays } from "../navigation";

export function Overlays() {
  return (
    <>
      <NavigationOverlays />
    </>
  );
}
