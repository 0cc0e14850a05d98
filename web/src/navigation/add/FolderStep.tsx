import { CornerLeftUp, Folder } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { Controller } from "../../controller/Controller";
import { useController, useStore } from "../../store/react";
import { busyKeys } from "../../store/state";
import { classNames } from "../../ui/classNames";
import { modKeyLabel } from "../../ui/platform";
import { Spinner } from "../../ui/Spinner";
import { isPathLike, samePath, splitPath } from "../paths";
import { chosenText, folderOptions, folderTarget } from "./folderOptions";
import { boxClass, KeyHints, StepAction, StepHeader } from "./StepParts";
import { useDirectoryListing } from "./useDirectoryListing";

export interface FolderStepProps {
  initial: string;
  /** The clone address in clone mode; absent when adding a folder. */
  cloneUrl?: string;
  windows: boolean;
  platform: string;
  onBack: () => void;
}

export function FolderStep({ initial, cloneUrl, windows, platform, onBack }: FolderStepProps) {
  const controller = useController<Controller>();
  const clone = cloneUrl !== undefined;
  const busy = useStore((s) => (clone ? busyKeys.cloneProject : busyKeys.addProject) in s.busy);
  const projects = useStore((s) => s.projects);
  const [text, setText] = useState(initial);
  const [highlight, setHighlight] = useState<number | null>(null);
  const box = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const list = useCallback((path: string) => controller.listDirectory(path), [controller]);
  const pathLike = isPathLike(text);
  const { directory, leaf } = splitPath(text);
  const { listing, error, loading } = useDirectoryListing(pathLike ? directory : "", list);
  const options = folderOptions(listing, text);
  const target = folderTarget(listing, text, windows);
  const existing = !clone && target ? projects.find((p) => samePath(p.cwd, target.path)) : undefined;
  const active = highlight !== null && options.length > 0 ? Math.min(highlight, options.length - 1) : null;

  useEffect(() => {
    const input = box.current;
    if (!input) return;
    input.focus();
    input.setSelectionRange(input.value.length, input.value.length);
  }, []);
  useEffect(() => {
    if (active === null) return;
    listRef.current?.children[active]?.scrollIntoView?.({ block: "nearest" });
  }, [active]);

  const change = (next: string) => {
    setText(next);
    setHighlight(null);
  };
  const choose = (index: number) => {
    const option = options[index];
    if (!option) return;
    change(chosenText(option, text));
    box.current?.focus();
  };
  const finish = () => {
    if (target === null || busy) return;
    if (clone) void controller.cloneProject(cloneUrl, target.path);
    else if (existing) {
      controller.setAddProjectOpen(false);
      controller.newThread(existing.cwd);
    } else void controller.addProject(target.path, { create: !target.exists });
  };

  const actionLabel = clone ? "Clone" : existing ? "Open" : target && !target.exists ? "Create & Add" : "Add";
  const actionKeys = active !== null ? [modKeyLabel, "Enter"] : ["Enter"];

  let message: { text: string; danger?: boolean; spinner?: boolean } | null = null;
  if (!pathLike) {
    message = { text: windows ? "Type a full path, like D:\\Projects or ~/code." : "Type a full path, like ~/code or /srv/app." };
  } else if (error !== null) message = { text: error, danger: true };
  else if (loading) message = { text: "Loading folders", spinner: true };
  else if (listing && !listing.exists) {
    message = {
      text: clone ? "This folder does not exist yet. Cloning creates it." : "This folder does not exist yet. Press Enter to create it and add it.",
    };
  } else if (options.length === 0 && leaf !== "") {
    message = { text: clone ? `Cloning creates ${leaf} here.` : `No folder starts with “${leaf}”. Press Enter to create it.` };
  } else if (options.length === 0) message = { text: "No folders here." };

  const openLabel = windows ? "Open in File Explorer" : platform === "darwin" ? "Open in Finder" : "Open in Files";

  return (
    <>
      <StepHeader
        onBack={onBack}
        action={<StepAction label={actionLabel} keys={actionKeys} busy={busy} disabled={target === null} onClick={finish} />}
      >
        <input
          ref={box}
          role="combobox"
          aria-expanded={options.length > 0}
          aria-controls="add-project-folders"
          aria-autocomplete="list"
          aria-activedescendant={active !== null ? `add-project-folder-${active}` : undefined}
          aria-label={clone ? "Folder to clone into" : "Folder path"}
          placeholder={windows ? "D:\\Projects\\my-app" : "~/code/my-app"}
          spellCheck={false}
          autoComplete="off"
          className={classNames(boxClass, "font-mono text-sm")}
          value={text}
          onChange={(e) => change(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.nativeEvent.isComposing) return;
            if (e.key === "ArrowDown") {
              e.preventDefault();
              if (options.length > 0) setHighlight(active === null ? 0 : Math.min(options.length - 1, active + 1));
            } else if (e.key === "ArrowUp") {
              e.preventDefault();
              setHighlight(active === null || active === 0 ? null : active - 1);
            } else if (e.key === "Enter") {
              e.preventDefault();
              if (active !== null && !e.metaKey && !e.ctrlKey) choose(active);
              else finish();
            } else if (e.key === "Tab" && !e.shiftKey) {
              const first = options.findIndex((o) => o.kind === "folder");
              if (active !== null) {
                e.preventDefault();
                choose(active);
              } else if (leaf !== "" && first >= 0) {
                e.preventDefault();
                choose(first);
              }
            } else if (e.key === "Backspace" && text === "") {
              e.preventDefault();
              onBack();
            }
          }}
        />
      </StepHeader>
      <div className="px-2 pt-2">
        <div className="px-2 pb-1.5 text-xs font-medium text-subtle">{clone ? "Clone into" : "Folders"}</div>
        {options.length > 0 && (
          <ul ref={listRef} id="add-project-folders" role="listbox" aria-label="Folders" className="max-h-[min(22rem,55vh)] overflow-y-auto">
            {options.map((option, i) => (
              <li
                key={option.kind === "up" ? ".." : option.name}
                id={`add-project-folder-${i}`}
                role="option"
                aria-selected={i === active}
                onMouseMove={() => setHighlight(i)}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => choose(i)}
                className={classNames("flex h-9 cursor-default items-center gap-2.5 rounded-lg px-2.5 text-sm", i === active && "bg-hover")}
              >
                {option.kind === "up" ? (
                  <>
                    <CornerLeftUp aria-hidden size={14} className="text-muted" />
                    <span className="font-mono">..</span>
                  </>
                ) : (
                  <>
                    <Folder aria-hidden size={14} className="shrink-0 text-muted" />
                    <span className="truncate font-mono">
                      <b className="font-semibold">{option.name.slice(0, leaf.length)}</b>
                      {option.name.slice(leaf.length)}
                    </span>
                  </>
                )}
              </li>
            ))}
          </ul>
        )}
        {message && (
          <p className={classNames("flex items-center gap-2 px-2.5 py-2.5 text-sm", message.danger ? "text-danger-text" : "text-muted")}>
            {message.spinner && <Spinner size={12} />}
            {message.text}
          </p>
        )}
      </div>
      <KeyHints
        hints={[
          [["↑", "↓"], "Navigate"],
          [["Enter"], active !== null ? "Open folder" : actionLabel],
          [["Backspace"], "Back"],
          [["Esc"], "Close"],
        ]}
        end={
          listing?.exists ? (
            <button
              type="button"
              onClick={() => void controller.revealPath(listing.directory)}
              className="rounded-md px-1.5 py-0.5 text-xs text-muted hover:bg-hover hover:text-fg"
            >
              {openLabel}
            </button>
          ) : undefined
        }
      />
    </>
  );
}
