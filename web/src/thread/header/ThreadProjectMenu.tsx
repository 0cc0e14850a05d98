import { ChevronDown, Code2, Folder, FolderOpen, Plus } from "lucide-react";
import { baseName } from "../../format/format";
import { useStore } from "../../store/react";
import { MenuContent, MenuItem, MenuRoot, MenuTrigger, Tooltip } from "../../ui";
import { useThreadController } from "../ops";
import { folderLabel } from "./folderLabel";

export function ThreadProjectMenu({ cwd }: { cwd: string }) {
  const controller = useThreadController();
  const platform = useStore((s) => s.env?.platform ?? null);
  const name = baseName(cwd);
  return (
    <MenuRoot>
      <Tooltip label={cwd}>
        <MenuTrigger asChild>
          <button
            type="button"
            data-no-drag
            className="flex h-7 min-w-0 items-center gap-1.5 rounded-md px-2 text-xs text-muted hover:bg-hover hover:text-fg"
          >
            <Folder size={13} aria-hidden />
            <span className="truncate">{name}</span>
            <ChevronDown size={12} aria-hidden />
          </button>
        </MenuTrigger>
      </Tooltip>
      <MenuContent>
        <MenuItem icon={<Plus size={14} />} onSelect={() => controller.newThread(cwd)}>
          New thread in {name}
        </MenuItem>
        <MenuItem icon={<FolderOpen size={14} />} onSelect={() => void controller.openFolder(cwd, "files")}>
          {folderLabel(platform)}
        </MenuItem>
        <MenuItem icon={<Code2 size={14} />} onSelect={() => void controller.openFolder(cwd, "editor")}>
          Open in VS Code
        </MenuItem>
      </MenuContent>
    </MenuRoot>
  );
}
