import { useMemo, type ReactNode } from "react";
import type { ApiClient } from "../../api/client";
import { useController, useStore, type ControllerLike } from "../../store/react";
import type { ItemActions } from "../items/itemActions";
import { FileLinkContext } from "../markdown/FileLinkContext";
import { workspaceFileLinks } from "./fileLinkContext";

interface WithClient extends ControllerLike, Pick<ItemActions, "openFile"> {
  readonly client: Pick<ApiClient, "fileUrl">;
}

/**
 * Makes the Markdown inside it resolve file references against the thread's project folder: links
 * and inline code open the files panel, images load through the server's raw file address. A
 * thread without a project folder (a general chat) gets plain Markdown.
 */
export function ThreadFileLinks({ sessionId, children }: { sessionId: string; children?: ReactNode }) {
  const controller = useController<WithClient>();
  const cwd = useStore((s) => s.sessions[sessionId]?.cwd ?? null);
  const value = useMemo(
    () =>
      cwd
        ? workspaceFileLinks({
            cwd,
            open: (target) => controller.openFile(sessionId, target.path, target.line),
            rawUrl: (root, path) => controller.client.fileUrl(root, path),
          })
        : null,
    [controller, cwd, sessionId],
  );
  return <FileLinkContext.Provider value={value}>{children}</FileLinkContext.Provider>;
}
