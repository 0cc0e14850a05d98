import { ChevronDown, FolderPlus } from "lucide-react";
import type { Project } from "../../api/types";
import type { Controller } from "../../controller/Controller";
import { ellipsizePath } from "../../format/format";
import { useController, useStore } from "../../store/react";
import { MenuContent, MenuItem, MenuRadioGroup, MenuRadioItem, MenuRoot, MenuSeparator, MenuTrigger } from "../../ui/Menu";

export function ProjectSwitcher({ project }: { project: Project }) {
  const controller = useController<Controller>();
  const projects = useStore((s) => s.projects);
  return (
    <MenuRoot>
      <MenuTrigger className="group/switch inline-flex items-baseline gap-1 text-accent-text underline decoration-dotted decoration-2 underline-offset-[6px] outline-none hover:decoration-solid data-[state=open]:decoration-solid focus-visible:decoration-solid">
        {project.displayName}
        <ChevronDown aria-hidden size={22} className="self-center" />
      </MenuTrigger>
      <MenuContent className="w-80">
        <MenuRadioGroup value={project.cwd} onValueChange={(cwd) => controller.newThread(cwd)}>
          {projects.map((p) => (
            <MenuRadioItem
              key={p.cwd}
              value={p.cwd}
              label={p.displayName}
              description={<span title={p.cwd}>{ellipsizePath(p.cwd, 44)}</span>}
            />
          ))}
        </MenuRadioGroup>
        <MenuSeparator />
        <MenuItem icon={<FolderPlus size={14} />} onSelect={() => controller.setAddProjectOpen(true)}>
          Add project
        </MenuItem>
      </MenuContent>
    </MenuRoot>
  );
}
