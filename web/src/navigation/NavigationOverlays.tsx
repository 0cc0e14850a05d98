import { AddProjectDialog } from "./add/AddProjectDialog";
import { CommandPalette } from "./palette/CommandPalette";

/** The navigation area's overlays, mounted once beside the boot gate. */
export function NavigationOverlays() {
  return (
    <>
      <CommandPalette />
      <AddProjectDialog />
    </>
  );
}
