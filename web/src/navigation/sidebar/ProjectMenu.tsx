import { Code, Copy, Ellipsis, Folder, Pin, PinOff, RefreshCw, SquarePen, Trash2 } from "lucide-react";
import type { Project } from "../../api/types";
import type { Controller } from "../../controller/Controller";
import { useController } from "../../store/react";
import { IconButton } from "../../ui/Button";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "../../ui/Menu";
import { FolderLabel } from "../folderLabel";

export function ProjectMenu({ project, onOpenChange }: { project: Project; onOpenChange: (open: boolean) => void }) {
  const controller = useController<Controller>();
  const { cwd } = project;
  return (
    <MenuRoot onOpenChange={onOpenChange}>
      <MenuTrigger asChild>
        <IconButton label={`${project.displayName} actions`} size="xs">
          <Ellipsis size={14} />
        </IconButton>
      </MenuTrigger>
      <MenuContent align="end">
        <MenuItem icon={<SquarePen size={14} />} onSelect={() => controller.newThread(cwd)}>
          New thread
        </MenuItem>
        <MenuItem icon={project.pinned ? <PinOff size={14} /> : <Pin size={14} />} onSelect={() => void controller.togglePin(cwd)}>
          {project.pinned ? "Unpin" : "Pin to top"}
        </MenuItem>
        <MenuSeparator />
        <MenuItem icon={<Folder size={14} />} onSelect={() => void controller.openFolder(cwd, "files")}>
          {FolderLabel()}
        </MenuItem>
        <MenuItem icon={<Code size={14} />} onSelect={() => void controller.openFolder(cwd, "editor")}>
          Open in VS Code
        </MenuItem>
        <MenuItem icon={<Copy size={14} />} onSelect={() => void navigator.clipboard?.writeText(cwd).catch(() => {})}>
          Copy path
        </MenuItem>
        <MenuItem icon={<RefreshCw size={14} />} onSelect={() => void controller.refreshProject(cwd)}>
          Refresh threads
        </MenuItem>
        <MenuSeparator />
        <MenuItem icon={<Trash2 size={14} />} tone="danger" onSelect={() => void controller.hideProject(cwd)}>
          Remove from sidebar
        </MenuItem>
      </MenuContent>
    </MenuRoot>
  );
}
