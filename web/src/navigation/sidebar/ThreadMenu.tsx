import { useRef } from "react";
import { Archive, Copy, Ellipsis, Folder, Pencil } from "lucide-react";
import type { Session } from "../../api/types";
import type { Controller } from "../../controller/Controller";
import { useController } from "../../store/react";
import { IconButton } from "../../ui/Button";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "../../ui/Menu";
import { FolderLabel } from "../folderLabel";

export interface ThreadMenuProps {
  session: Session;
  onRename: () => void;
  onOpenChange: (open: boolean) => void;
}

export function ThreadMenu({ session, onRename, onOpenChange }: ThreadMenuProps) {
  const controller = useController<Controller>();
  // Renaming takes the focus into the title box; the closing menu must not take it back.
  const renaming = useRef(false);
  const noFolder = session.mode === "chat" || session.mode === "image";
  return (
    <MenuRoot onOpenChange={onOpenChange}>
      <MenuTrigger asChild>
        <IconButton label="Thread actions" size="xs">
          <Ellipsis size={14} />
        </IconButton>
      </MenuTrigger>
      <MenuContent
        align="end"
        onCloseAutoFocus={(e) => {
          if (!renaming.current) return;
          renaming.current = false;
          e.preventDefault();
        }}
      >
        <MenuItem
          icon={<Pencil size={14} />}
          onSelect={() => {
            renaming.current = true;
            onRename();
          }}
        >
          Rename
        </MenuItem>
        <MenuItem icon={<Copy size={14} />} onSelect={() => void navigator.clipboard?.writeText(session.sessionId).catch(() => {})}>
          Copy session ID
        </MenuItem>
        <MenuItem icon={<Folder size={14} />} disabled={noFolder} onSelect={() => void controller.openFolder(session.cwd, "files")}>
          {FolderLabel()}
        </MenuItem>
        <MenuSeparator />
        <MenuItem icon={<Archive size={14} />} onSelect={() => void controller.archive(session.sessionId)}>
          Archive thread
        </MenuItem>
      </MenuContent>
    </MenuRoot>
  );
}
