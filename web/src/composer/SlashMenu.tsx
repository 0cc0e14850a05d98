import {
  Brain,
  Cpu,
  FilePlus2,
  GitFork,
  History,
  Minimize2,
  Shield,
  Sparkles,
  SquarePen,
  Target,
  Wand2,
  type LucideIcon,
} from "lucide-react";
import { Fragment, useEffect, useRef } from "react";
import { Spinner, Tooltip, classNames } from "../ui";
import { scopeLabels, type BuiltinAction, type SlashCommand, type SlashMenuState } from "./slash";

const actionIcons: Readonly<Record<BuiltinAction, LucideIcon>> = {
  compact: Minimize2,
  model: Cpu,
  effort: Brain,
  permissions: Shield,
  fork: GitFork,
  new: SquarePen,
  resume: History,
  init: FilePlus2,
  goal: Target,
  skill: Wand2,
};

export interface SlashMenuProps {
  id: string;
  state: SlashMenuState;
  active: number;
  placement: "above" | "below";
  onActive: (index: number) => void;
  onPick: (command: SlashCommand) => void;
  onSendRaw: () => void;
}

export const optionId = (menuId: string, index: number) => `${menuId}-option-${index}`;

export function SlashMenu({ id, state, active, placement, onActive, onPick, onSendRaw }: SlashMenuProps) {
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const option = list.current?.querySelector<HTMLElement>(`#${CSS.escape(optionId(id, active))}`);
    option?.scrollIntoView?.({ block: "nearest" });
  }, [id, active, state]);
  const footer = state.kind === "list" ? ["Enter to run", "Tab to fill in"] : state.kind === "unknown" ? ["Enter to send as a prompt"] : [];
  return (
    <div
      className={classNames(
        "pop absolute inset-x-0 z-[var(--z-dropdown)] flex max-h-[min(380px,48vh)] flex-col overflow-hidden rounded-xl bg-raised text-sm shadow-pop",
        placement === "above" ? "bottom-full mb-2" : "top-full mt-2",
      )}
      onMouseDown={(event) => event.preventDefault()}
    >
      <div ref={list} id={id} role="listbox" aria-label="Commands and skills" className="min-h-0 flex-1 overflow-y-auto p-1">
        {state.kind === "list" &&
          state.items.map((command, index) => {
            const heading =
              state.items.some((c) => c.kind === "skill") && state.items.some((c) => c.kind === "action")
                ? index === 0 || state.items[index - 1].kind !== command.kind
                  ? command.kind === "action"
                    ? "Commands"
                    : "Skills"
                  : null
                : null;
            const Icon = command.action ? actionIcons[command.action] : Sparkles;
            const option = (
              <div
                id={optionId(id, index)}
                role="option"
                aria-selected={index === active}
                onMouseMove={() => index !== active && onActive(index)}
                onClick={() => onPick(command)}
                className={classNames(
                  "flex min-h-9 cursor-default items-center gap-2.5 rounded-lg px-2 py-1.5",
                  index === active && "bg-hover",
                )}
              >
                <Icon size={14} className="shrink-0 text-muted" aria-hidden />
                <span className="shrink-0 font-medium">
                  {state.prefix}
                  {command.name}
                </span>
                {command.hint && <span className="shrink-0 font-mono text-xs text-subtle">{command.hint}</span>}
                <span className="min-w-0 flex-1 truncate text-muted">{command.description}</span>
                {command.skill && <span className="shrink-0 text-xs text-subtle">{scopeLabels[command.skill.scope]}</span>}
              </div>
            );
            return (
              <Fragment key={`${command.kind}:${command.name}`}>
                {heading && <div className="px-2 pt-2 pb-1 text-xs font-medium text-subtle">{heading}</div>}
                {command.skill ? <Tooltip label={command.skill.description}>{option}</Tooltip> : option}
              </Fragment>
            );
          })}
        {state.kind === "list" && state.loading && (
          <div className="flex items-center gap-2 px-2 py-1.5 text-muted">
            <Spinner size={12} /> Loading skills
          </div>
        )}
        {state.kind === "list" && !state.loading && state.error && (
          <div className="px-2 py-1.5 text-xs text-danger-text">Skills did not load: {state.error}</div>
        )}
        {state.kind === "unknown" && (
          <div
            id={optionId(id, 0)}
            role="option"
            aria-selected="true"
            onClick={onSendRaw}
            className="flex min-h-9 cursor-default items-center gap-2 rounded-lg bg-hover px-2 py-1.5"
          >
            <span className="min-w-0 flex-1 truncate">No command named /{state.name}</span>
            <span className="shrink-0 text-xs text-muted">Send as a prompt</span>
          </div>
        )}
        {state.kind === "loading" && (
          <div id={optionId(id, 0)} role="option" aria-disabled="true" aria-selected="false" className="flex items-center gap-2 px-2 py-1.5 text-muted">
            <Spinner size={12} /> Loading skills
          </div>
        )}
      </div>
      <div className="flex gap-3 border-t border-line px-3 py-1.5 text-xs text-subtle">
        {footer.map((text) => (
          <span key={text}>{text}</span>
        ))}
        <span className="ml-auto">Esc to close</span>
      </div>
    </div>
  );
}
