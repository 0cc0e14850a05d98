import { Archive, Code2, Copy, FolderOpen, GitBranch, Lock, MoreHorizontal, PanelRight, Pencil, Shrink, Square } from "lucide-react";
import { useRef, useState } from "react";
import type { Session } from "../../api/types";
import { providerOfSession } from "../../catalog/catalog";
import { formatDuration } from "../../format/format";
import { useNow, useStore } from "../../store/react";
import type { ThreadState } from "../../store/state";
import { IconButton, MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger, Spinner, Tooltip, classNames, modKeyLabel } from "../../ui";
import { ShowHiddenCardsButton } from "../../attention";
import { CaptionSpacer, OverlaySpacer, ShowSidebarButton, dragRegionProps } from "../../desktop";
import { useThreadController } from "../ops";
import { ThreadProjectMenu } from "./ThreadProjectMenu";
import { TitleEditor } from "./TitleEditor";
import { folderLabel } from "./folderLabel";

export interface ThreadHeaderProps {
  session: Session;
  thread: ThreadState | null;
  running: boolean;
}

export function ThreadHeader({ session, thread, running }: ThreadHeaderProps) {
  const controller = useThreadController();
  const filesOpen = useStore((s) => s.prefs.filesOpen);
  const platform = useStore((s) => s.env?.platform ?? null);
  const [renaming, setRenaming] = useState(false);
  // Renaming from the menu takes the focus into the title field; the closing menu must not take it back.
  const renameFromMenu = useRef(false);
  const titleField = useRef<HTMLInputElement>(null);
  const sessionId = session.sessionId;
  const project = session.mode !== "chat" && session.mode !== "image" && session.cwd !== null;
  const cwd = session.cwd ?? "";
  const fold = thread?.fold ?? null;
  const waiting = fold !== null && (Object.keys(fold.approvals).length > 0 || Object.keys(fold.userInputs).length > 0);
  const activeStart = fold?.activeTurnId ? fold.turns[fold.activeTurnId]?.startedAt : undefined;
  const readOnly = thread?.readOnly ?? false;
  const title = session.title || "New thread";
  const branch = project ? fold?.meta.branch : null;
  const compactDisabled = readOnly || providerOfSession(sessionId) !== "muse";

  const finishRename = (next: string | null) => {
    setRenaming(false);
    if (next !== null) void controller.rename(sessionId, next);
  };

  return (
    <header data-drag-region {...dragRegionProps("deep")} className="@container flex h-12 shrink-0 items-center gap-2 border-b border-line px-3">
      <OverlaySpacer />
      <ShowSidebarButton />
      <div className="flex min-w-0 flex-1 items-center gap-2">
        {renaming ? (
          <TitleEditor initial={session.title ?? ""} onDone={finishRename} fieldRef={titleField} />
        ) : (
          <h1
            data-no-drag
            {...dragRegionProps("off")}
            title={`${title} (double-click to rename)`}
            onDoubleClick={() => setRenaming(true)}
            className="min-w-0 truncate text-sm font-semibold text-fg"
          >
            {title}
          </h1>
        )}
        <span className="hidden min-w-0 @min-[420px]:flex">
          {project ? (
            <ThreadProjectMenu cwd={cwd} />
          ) : (
            <span className="text-xs text-subtle">{session.mode === "image" ? "Image generation" : "General chat"}</span>
          )}
        </span>
        {branch && (
          <span className="hidden items-center gap-1 font-mono text-xs text-subtle lg:flex">
            <GitBranch size={12} aria-hidden />
            {branch}
          </span>
        )}
        <HeaderStatus waiting={waiting} running={running} readOnly={readOnly} startedAt={activeStart} />
      </div>
      <div className="flex shrink-0 items-center gap-0.5" data-no-drag>
        {running && (
          <Tooltip label="Stop the turn" shortcut={["Esc"]}>
            <IconButton label="Stop the turn" onClick={() => void controller.stop(sessionId)}>
              <Square size={12} className="fill-current" />
            </IconButton>
          </Tooltip>
        )}
        <ShowHiddenCardsButton sessionId={sessionId} />
        {project && (
          <>
            <Tooltip label={filesOpen ? "Hide files" : "Show files"} shortcut={[modKeyLabel, "Shift", "E"]}>
              <IconButton label={filesOpen ? "Hide files" : "Show files"} active={filesOpen} aria-pressed={filesOpen} onClick={() => controller.toggleFiles()}>
                <PanelRight size={15} />
              </IconButton>
            </Tooltip>
            <span className="hidden @min-[360px]:inline-flex">
              <Tooltip label="Open in VS Code">
                <IconButton label="Open in VS Code" onClick={() => void controller.openFolder(cwd, "editor")}>
                  <Code2 size={15} />
                </IconButton>
              </Tooltip>
            </span>
          </>
        )}
        <MenuRoot>
          <Tooltip label="More">
            <MenuTrigger asChild>
              <IconButton label="Thread actions">
                <MoreHorizontal size={15} />
              </IconButton>
            </MenuTrigger>
          </Tooltip>
          <MenuContent
            align="end"
            onCloseAutoFocus={(e) => {
              if (!renameFromMenu.current) return;
              renameFromMenu.current = false;
              // the menu held the focus while it closed: hand it to the title field, not the trigger
              e.preventDefault();
              titleField.current?.focus();
              titleField.current?.select();
            }}
          >
            <MenuItem
              icon={<Pencil size={14} />}
              onSelect={() => {
                renameFromMenu.current = true;
                setRenaming(true);
              }}
            >
              Rename
            </MenuItem>
            <MenuItem icon={<Shrink size={14} />} disabled={compactDisabled} onSelect={() => void controller.compact(sessionId)}>
              Compact context
            </MenuItem>
            <MenuItem icon={<FolderOpen size={14} />} disabled={!project} onSelect={() => void controller.openFolder(cwd, "files")}>
              {folderLabel(platform)}
            </MenuItem>
            <MenuItem
              icon={<Copy size={14} />}
              onSelect={() => {
                if (typeof navigator !== "undefined" && navigator.clipboard?.writeText) void navigator.clipboard.writeText(sessionId).catch(() => {});
              }}
            >
              Copy session ID
            </MenuItem>
            <MenuSeparator />
            <MenuItem icon={<Archive size={14} />} onSelect={() => void controller.archive(sessionId)}>
              Archive thread
            </MenuItem>
          </MenuContent>
        </MenuRoot>
      </div>
      <CaptionSpacer />
    </header>
  );
}

function HeaderStatus({ waiting, running, readOnly, startedAt }: { waiting: boolean; running: boolean; readOnly: boolean; startedAt: number | undefined }) {
  const ticking = running && !waiting && typeof startedAt === "number";
  const now = useNow(1000, ticking);
  const words = "hidden @min-[420px]:inline";
  if (waiting)
    return (
      <span className="flex shrink-0 items-center gap-1.5 text-xs text-warn-text" role="status">
        <span aria-hidden className="attention-pulse size-2 rounded-full bg-warn" />
        <span className={words}>Waiting for you</span>
      </span>
    );
  if (running)
    return (
      <span className="flex shrink-0 items-center gap-1.5 text-xs text-muted" role="status">
        <Spinner size={11} />
        <span className={words}>Working</span>
        {typeof startedAt === "number" && <span className={classNames(words, "tabular-nums text-subtle")}>{formatDuration(Math.max(0, now - startedAt))}</span>}
      </span>
    );
  if (readOnly)
    return (
      <span className="flex shrink-0 items-center gap-1.5 text-xs text-subtle" role="status">
        <Lock size={12} aria-hidden />
        <span className={words}>Read-only</span>
      </span>
    );
  return null;
}
