import { Folder, Layers, ListFilter } from "lucide-react";
import type { Controller } from "../../controller/Controller";
import { useController, useStore } from "../../store/react";
import { IconButton } from "../../ui/Button";
import { MenuContent, MenuRadioGroup, MenuRadioItem, MenuRoot, MenuTrigger } from "../../ui/Menu";
import { Tooltip } from "../../ui/Tooltip";

export function GroupByMenu() {
  const controller = useController<Controller>();
  const groupBy = useStore((s) => s.prefs.groupBy);
  return (
    <MenuRoot>
      <Tooltip label="Group threads">
        <MenuTrigger asChild>
          <IconButton label="Group threads" size="xs">
            <ListFilter size={14} />
          </IconButton>
        </MenuTrigger>
      </Tooltip>
      <MenuContent align="end">
        <MenuRadioGroup value={groupBy} onValueChange={(value) => controller.setGroupBy(value === "status" ? "status" : "project")}>
          <MenuRadioItem value="project" label="By project" description="Each project with its threads" icon={<Folder size={14} />} />
          <MenuRadioItem value="status" label="By status" description="Needs you, working, ready for review" icon={<Layers size={14} />} />
        </MenuRadioGroup>
      </MenuContent>
    </MenuRoot>
  );
}
