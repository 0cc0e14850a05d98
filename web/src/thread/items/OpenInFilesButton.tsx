import { FolderOpen } from "lucide-react";
import { useController, useStore } from "../../store/react";
import { IconButton, Tooltip } from "../../ui";
import { resolveFileLink } from "../links/fileLinks";
import type { ItemActions } from "./itemActions";

export function OpenInFilesButton({ sessionId, path }: { sessionId: string; path: string }) {
  const controller = useController<ItemActions>();
  const cwd = useStore((s) => s.sessions[sessionId]?.cwd ?? null);
  const link = cwd ? resolveFileLink(path, cwd) : null;
  if (link === null || link.path === "") return null;
  return (
    <Tooltip label="Open in files">
      <IconButton label={`Open ${path}`} size="xs" onClick={() => controller.openFile(sessionId, link.path, link.line)}>
        <FolderOpen size={13} />
      </IconButton>
    </Tooltip>
  );
}
