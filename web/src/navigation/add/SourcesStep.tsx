import { FolderPlus, GitFork, Link } from "lucide-react";
import { useState, type ReactNode } from "react";
import { classNames } from "../../ui/classNames";
import { cloneUrl, isPathLike } from "../paths";
import { boxClass, KeyHints, StepHeader } from "./StepParts";

export type SourceChoice = { kind: "browse" } | { kind: "remote"; provider: "git" | "github" } | { kind: "clone"; url: string };

export const addProjectSources: ReadonlyArray<{ label: string; description: string; icon: ReactNode; choice: SourceChoice }> = [
  { label: "Local folder", description: "Browse a folder on disk", icon: <FolderPlus size={16} />, choice: { kind: "browse" } },
  { label: "Git URL", description: "Clone from a remote URL", icon: <Link size={16} />, choice: { kind: "remote", provider: "git" } },
  { label: "GitHub repository", description: "Clone GitHub owner/repo", icon: <GitFork size={16} />, choice: { kind: "remote", provider: "github" } },
];

export interface SourcesStepProps {
  windows: boolean;
  onPath: (text: string) => void;
  onChoose: (choice: SourceChoice) => void;
}

export function SourcesStep({ windows, onPath, onChoose }: SourcesStepProps) {
  const [text, setText] = useState("");
  const [highlight, setHighlight] = useState(0);
  const trimmed = text.trim();
  const url = trimmed !== "" ? cloneUrl(trimmed) : null;
  const options =
    url !== null
      ? [{ label: `Clone ${url}`, description: "Next, pick where to clone it", icon: <Link size={16} />, choice: { kind: "clone", url } as SourceChoice }]
      : addProjectSources;
  const heading = url !== null ? "Repository" : "Sources";
  const active = Math.min(highlight, options.length - 1);
  return (
    <>
      <StepHeader icon={<FolderPlus size={18} />}>
        <input
          autoFocus
          role="combobox"
          aria-expanded
          aria-controls="add-project-sources"
          aria-activedescendant={`add-project-source-${active}`}
          aria-label="Folder path or Git URL"
          spellCheck={false}
          autoComplete="off"
          placeholder={windows ? "Type a folder path like D:\\Projects, or paste a Git URL" : "Type a folder path like ~/code, or paste a Git URL"}
          className={boxClass}
          value={text}
          onChange={(e) => {
            const next = e.currentTarget.value;
            if (isPathLike(next)) {
              onPath(next);
              return;
            }
            setText(next);
            setHighlight(0);
          }}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown") {
              e.preventDefault();
              setHighlight(Math.min(options.length - 1, active + 1));
            } else if (e.key === "ArrowUp") {
              e.preventDefault();
              setHighlight(Math.max(0, active - 1));
            } else if (e.key === "Enter") {
              e.preventDefault();
              onChoose(options[active].choice);
            }
          }}
        />
      </StepHeader>
      <div className="p-2">
        <div className="px-2 pt-1 pb-1.5 text-xs font-medium text-subtle">{heading}</div>
        <ul id="add-project-sources" role="listbox" aria-label={heading}>
          {options.map((option, i) => (
            <li
              key={option.label}
              id={`add-project-source-${i}`}
              role="option"
              aria-selected={i === active}
              onMouseMove={() => setHighlight(i)}
              onClick={() => onChoose(option.choice)}
              className={classNames("flex h-12 cursor-default items-center gap-3 rounded-lg px-2.5", i === active && "bg-hover")}
            >
              <span className="flex size-4 items-center justify-center text-muted">{option.icon}</span>
              <span className="flex min-w-0 flex-col">
                <span className="truncate text-sm text-fg">{option.label}</span>
                <span className="truncate text-xs text-subtle">{option.description}</span>
              </span>
            </li>
          ))}
        </ul>
        {trimmed !== "" && url === null && (
          <p className="px-2.5 pt-2 pb-1 text-xs text-subtle">
            {windows ? "Start with a drive like D:\\ or with ~/ to browse folders." : "Start with / or ~/ to browse folders."}
          </p>
        )}
      </div>
      <KeyHints hints={[[["↑", "↓"], "Navigate"], [["Enter"], "Select"], [["Esc"], "Close"]]} />
    </>
  );
}
