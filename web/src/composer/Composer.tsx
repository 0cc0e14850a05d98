// The one text box through which the user talks to an agent, on the home screens and under a
// thread: the draft per place, attachments, the slash menu, "!" shell commands, send, queue, steer
// and stop, and the pickers in its toolbar. The text lives here, not in the store, so a keystroke
// re-renders the composer alone.

import { ArrowUp, Square, TerminalSquare } from "lucide-react";
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { ClipboardEvent, DragEvent, KeyboardEvent, MouseEvent } from "react";
import { useWorkspaceViews } from "../app/viewSlots";
import type { Controller } from "../controller";
import { useDraftHandoff } from "../controller";
import { baseName } from "../format/format";
import { useController, useStore } from "../store/react";
import { busyKeys } from "../store/state";
import { IconButton, Spinner, Tooltip, classNames, modKeyLabel } from "../ui";
import { AttachButton } from "./AttachButton";
import {
  appendWithin,
  browserMedia,
  filesToAttachments,
  filterFiles,
  fromWireAttachments,
  MAX_ATTACHMENTS,
  toAttachmentPreview,
  toWireAttachment,
  type Attachment,
} from "./attachments";
import { ComposerAttachments } from "./ComposerAttachments";
import { draftKey, useDraft } from "./drafts";
import { EffortPicker } from "./EffortPicker";
import { ImagePicker } from "./ImagePicker";
import { ModelPicker } from "./ModelPicker";
import { agentName } from "../catalog/catalog";
import { currentProvider } from "./models";
import { PermissionsPicker } from "./PermissionsPicker";
import { COMPOSER_FIELD_ATTRIBUTE } from "../attention/composerBridge";
import { ProviderPicker } from "./ProviderPicker";
import { listCommands, normalizeSkills, slashMenuState, slashToken, type SlashCommand } from "./slash";
import { optionId, SlashMenu } from "./SlashMenu";

export interface ComposerProps {
  sessionId: string | null;
  cwd: string | null;
  chat: boolean;
  image: boolean;
  running: boolean;
  readOnly: boolean;
  variant: "home" | "thread";
  autoFocus: boolean;
}

/** A "!" followed by optional spaces and at least one other character. */
const SHELL_TEXT = /^!\s*\S/;

interface Submission {
  text: string;
  list: readonly Attachment[] | undefined;
}

export function Composer({ sessionId, cwd, chat, image, running, readOnly, variant, autoFocus }: ComposerProps) {
  const controller = useController<Controller>();
  const views = useWorkspaceViews();
  const key = draftKey({ sessionId, cwd, chat, image });
  const [text, setText] = useDraft(key);
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [caret, setCaret] = useState(text.length);
  const [dismissed, setDismissed] = useState<string | null>(null);
  const [activeState, setActiveState] = useState({ key: "", index: 0 });
  const textRef = useRef(text);
  textRef.current = text;
  const attachmentsRef = useRef(attachments);
  attachmentsRef.current = attachments;
  const field = useRef<HTMLTextAreaElement>(null);
  const lastSubmission = useRef<Submission | null>(null);
  const menuId = `slash-${useId().replace(/:/g, "")}`;

  const provider = useStore((s) => currentProvider(s, sessionId));
  const starting = useStore((s) => busyKeys.start in s.busy);
  const stopping = useStore((s) => sessionId !== null && busyKeys.stop(sessionId) in s.busy);
  const skillsState = useStore((s) => (cwd ? s.skills[cwd] : undefined));

  const commandsAllowed = !chat && !image && !readOnly;
  const shellMode = commandsAllowed && SHELL_TEXT.test(text);
  const slashMode = commandsAllowed && text.startsWith("/");
  const muse = provider === "muse";

  useEffect(() => {
    if (slashMode && muse && cwd) void controller.loadSkills(cwd);
  }, [slashMode, muse, cwd, controller]);

  const commands = useMemo(
    () => listCommands(muse ? normalizeSkills(skillsState?.skills ?? []) : [], { inThread: sessionId !== null, provider }),
    [muse, skillsState, sessionId, provider],
  );
  const token = slashMode ? slashToken(text) : null;
  const menu = useMemo(
    () =>
      slashMode && token !== dismissed ? slashMenuState({ text, caret, commands, provider, skills: skillsState }) : null,
    [slashMode, token, dismissed, text, caret, commands, provider, skillsState],
  );
  const menuKey = menu === null ? "" : `${token}|${menu.kind}|${menu.kind === "list" ? menu.prefix : ""}`;
  const active = activeState.key === menuKey ? activeState.index : 0;
  const setActive = (index: number) => setActiveState({ key: menuKey, index });
  const listLength = menu?.kind === "list" ? menu.items.length : 0;

  // ---------------------------------------------------------------------------------------------
  // Text

  const replaceText = useCallback(
    (next: string) => {
      setText(next);
      if (!next.startsWith("/")) setDismissed(null);
      setCaret(next.length);
    },
    [setText],
  );

  useDraftHandoff(key, (draft) => {
    replaceText(draft.text);
    if (draft.attachments) setAttachments(fromWireAttachments(draft.attachments, draft.previews));
  });

  useLayoutEffect(() => {
    const el = field.current;
    if (!el) return;
    el.style.height = "auto";
    const limit = Math.round(window.innerHeight * 0.4);
    el.style.height = `${Math.min(el.scrollHeight, limit)}px`;
    el.style.overflowY = el.scrollHeight > limit ? "auto" : "hidden";
  }, [text]);

  useEffect(() => {
    if (!autoFocus || readOnly) return;
    const el = field.current;
    if (!el) return;
    el.focus({ preventScroll: true });
    el.setSelectionRange(el.value.length, el.value.length);
  }, [autoFocus, readOnly, sessionId, cwd]);

  const focusAtEnd = () => {
    const el = field.current;
    if (!el) return;
    el.focus();
    requestAnimationFrame(() => el.setSelectionRange(el.value.length, el.value.length));
  };

  // ---------------------------------------------------------------------------------------------
  // Attachments

  const addFiles = async (files: readonly File[]) => {
    if (readOnly || files.length === 0) return;
    const { files: kept, skippedTypes } = filterFiles(files, image);
    if (skippedTypes > 0) {
      controller.toast("info", "Reference image skipped", "Image generation accepts PNG, JPEG, and WebP reference images.");
    }
    const room = Math.max(0, MAX_ATTACHMENTS - attachmentsRef.current.length);
    const leftOut = Math.max(0, kept.length - room);
    if (leftOut > 0) {
      controller.toast(
        "info",
        `${leftOut} ${leftOut === 1 ? "file was" : "files were"} not attached`,
        `A message carries at most ${MAX_ATTACHMENTS} attachments.`,
      );
    }
    if (room === 0) return;
    const added = await filesToAttachments(kept.slice(0, room), browserMedia);
    setAttachments((current) => appendWithin(current, added).list);
  };

  const removeAttachment = (id: string) => {
    setAttachments((current) => {
      const gone = current.find((a) => a.id === id);
      if (gone?.url?.startsWith("blob:")) browserMedia.revokeObjectURL(gone.url);
      return current.filter((a) => a.id !== id);
    });
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = Array.from(event.clipboardData?.files ?? []);
    if (files.length === 0) return;
    event.preventDefault();
    void addFiles(files);
  };

  const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes("Files");
  const onDragOver = (event: DragEvent<HTMLDivElement>) => {
    if (carriesFiles(event)) event.preventDefault();
  };
  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    const files = Array.from(event.dataTransfer?.files ?? []);
    if (files.length === 0) return;
    event.preventDefault();
    void addFiles(files);
  };

  // ---------------------------------------------------------------------------------------------
  // Sending

  /** The guard refuses only a repeat of a submission still on its way. */
  const claim = (submission: Submission): boolean => {
    const last = lastSubmission.current;
    if (last !== null && last.text === submission.text && last.list === submission.list) return false;
    lastSubmission.current = submission;
    return true;
  };
  const release = (submission: Submission) => {
    if (lastSubmission.current === submission) lastSubmission.current = null;
  };

  const submit = async (steer: boolean) => {
    const typed = text;
    const list = attachments;
    if ((typed.trim() === "" && list.length === 0) || readOnly || starting) return;
    const submission: Submission = { text: typed, list };
    if (!claim(submission)) return;
    replaceText("");
    setAttachments([]);
    const sent = await controller.send(typed, {
      steer,
      attachments: list.map(toWireAttachment),
      previews: list.map(toAttachmentPreview),
    });
    release(submission);
    if (!sent) {
      if (textRef.current === "") replaceText(typed);
      setAttachments((current) => appendWithin(list, current).list);
    }
  };

  const sendRaw = async (typed: string, raw: boolean) => {
    if (readOnly || starting) return;
    const submission: Submission = { text: typed, list: undefined };
    if (!claim(submission)) return;
    const before = textRef.current;
    replaceText("");
    const sent = await controller.send(typed, { raw });
    release(submission);
    if (!sent && textRef.current === "") replaceText(before);
  };

  const pick = (command: SlashCommand) => {
    if (menu?.kind !== "list") return;
    if (menu.prefix === "/" && command.kind === "action" && command.runsBare) {
      void sendRaw(`/${command.name}`, false);
      return;
    }
    replaceText(`${menu.prefix}${command.name} `);
    focusAtEnd();
  };

  const stop = () => {
    if (sessionId !== null) void controller.stop(sessionId);
  };

  // ---------------------------------------------------------------------------------------------
  // Keys

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    const enter = event.key === "Enter" && !event.shiftKey;
    if (menu !== null) {
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        if (listLength > 0) setActive((active + (event.key === "ArrowDown" ? 1 : listLength - 1)) % listLength);
        return;
      }
      if (event.key === "Escape") {
        event.preventDefault();
        setDismissed(token);
        return;
      }
      if (event.key === "Tab" && !event.shiftKey && menu.kind === "list" && menu.items[active]) {
        event.preventDefault();
        replaceText(`${menu.prefix}${menu.items[active].name} `);
        return;
      }
      if (enter) {
        event.preventDefault();
        if (event.repeat) return;
        if (menu.kind === "list" && menu.items[active]) pick(menu.items[active]);
        else if (menu.kind === "unknown") void sendRaw(text, true);
        else void submit(false);
        return;
      }
      return;
    }
    if (enter) {
      event.preventDefault();
      if (event.repeat) return;
      void submit(running && (event.ctrlKey || event.metaKey));
      return;
    }
    if (event.key === "Escape" && running && sessionId !== null && text === "") {
      event.preventDefault();
      stop();
    }
  };

  const onBackgroundMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    const target = event.target as HTMLElement;
    if (target === field.current || target.closest("button, a, input, textarea, select, label, [role]")) return;
    event.preventDefault();
    field.current?.focus();
  };

  // ---------------------------------------------------------------------------------------------
  // Layout

  const home = variant === "home";
  const pickerSide = home ? "bottom" : "top";
  const empty = text.trim() === "" && attachments.length === 0;
  const stopMode = running && sessionId !== null && text === "";
  const mainLabel = shellMode ? "Run command" : running ? "Queue message" : "Send";
  const placeholder = readOnly
    ? `Read-only while another ${agentName(provider)} session has this thread open`
    : running
      ? `Queue a follow-up, or press ${modKeyLabel}+Enter to add it to this turn`
      : image
        ? "Describe the image you want to create"
        : chat
          ? "Ask anything"
          : home
            ? "Describe a change, a fix, or a question about the code. Use @path to point at files."
            : "Reply, or ask for the next change";
  const Meters = views.ThreadMeters;
  const activeOption = menu !== null && (menu.kind !== "list" || listLength > 0) ? optionId(menuId, menu.kind === "list" ? active : 0) : undefined;

  return (
    <div
      className={classNames("relative", readOnly && "opacity-60")}
      data-variant={variant}
      onDragOver={onDragOver}
      onDrop={onDrop}
    >
      {menu !== null && (
        <SlashMenu
          id={menuId}
          state={menu}
          active={active}
          placement={home ? "below" : "above"}
          onActive={setActive}
          onPick={pick}
          onSendRaw={() => void sendRaw(text, true)}
        />
      )}
      <div
        className="rounded-2xl bg-raised shadow-pop ring-1 ring-line focus-within:ring-line-strong"
        onMouseDown={onBackgroundMouseDown}
      >
        <ComposerAttachments files={attachments} onRemove={removeAttachment} />
        {shellMode && (
          <div className="flex items-center gap-1.5 px-4 pt-3 text-xs text-muted">
            <TerminalSquare size={13} aria-hidden />
            <span>
              Varquel runs this
              {cwd && (
                <>
                  {" in "}
                  <span className="font-medium text-fg">{baseName(cwd)}</span>
                </>
              )}
              ; the output stays here until you send it to {agentName(provider)}
            </span>
          </div>
        )}
        <textarea
          ref={field}
          {...{ [COMPOSER_FIELD_ATTRIBUTE]: key }}
          value={text}
          rows={home ? 3 : 1}
          spellCheck
          disabled={readOnly}
          aria-label={chat ? "Message" : "Message your agent"}
          placeholder={placeholder}
          {...(menu !== null
            ? {
                role: "combobox",
                "aria-controls": menuId,
                "aria-expanded": true,
                "aria-autocomplete": "list" as const,
                "aria-activedescendant": activeOption,
              }
            : {})}
          onChange={(event) => {
            const next = event.target.value;
            setText(next);
            if (!next.startsWith("/")) setDismissed(null);
            setCaret(event.target.selectionStart ?? next.length);
          }}
          onSelect={(event) => setCaret(event.currentTarget.selectionStart ?? 0)}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
          onBlur={() => token !== null && setDismissed(token)}
          onFocus={() => setDismissed(null)}
          className={classNames(
            "block w-full resize-none bg-transparent px-4 pt-3 pb-1 text-[15px] leading-relaxed text-fg outline-none placeholder:text-subtle",
            shellMode && "font-mono text-sm",
          )}
        />
        {provider === "quorvex" && !image && (
          <p className="px-4 pb-1 text-xs text-subtle">Web search is automatic when needed. Searches use credits, including with free models.</p>
        )}
        <div className="flex min-w-0 items-center gap-1 px-2 pb-2">
          <Tooltip label="Attach files">
            <span className="inline-flex">
              <AttachButton onFiles={(files) => void addFiles(files)} disabled={readOnly || attachments.length >= MAX_ATTACHMENTS} />
            </span>
          </Tooltip>
          {image ? (
            <ImagePicker sessionId={sessionId} side={pickerSide} />
          ) : (
            <>
              <ProviderPicker sessionId={sessionId} side={pickerSide} />
              <ModelPicker sessionId={sessionId} side={pickerSide} />
              <EffortPicker sessionId={sessionId} side={pickerSide} />
              {!chat && <PermissionsPicker sessionId={sessionId} side={pickerSide} />}
            </>
          )}
          <div className="flex-1" />
          {sessionId !== null && Meters && <Meters sessionId={sessionId} />}
          {running && sessionId !== null && text !== "" && (
            <Tooltip label="Stop the turn" shortcut={["Esc"]}>
              <IconButton label="Stop the turn" size="sm" onClick={stop} disabled={stopping}>
                {stopping ? <Spinner size={12} /> : <Square size={12} fill="currentColor" />}
              </IconButton>
            </Tooltip>
          )}
          {stopMode ? (
            <Tooltip label="Stop the turn" shortcut={["Esc"]}>
              <button
                type="button"
                aria-label="Stop the turn"
                disabled={stopping}
                onClick={stop}
                className="inline-flex size-8 shrink-0 items-center justify-center rounded-full bg-inverse text-inverse-fg transition-opacity duration-100 hover:opacity-90 disabled:opacity-45"
              >
                {stopping ? <Spinner size={14} /> : <Square size={12} fill="currentColor" />}
              </button>
            </Tooltip>
          ) : (
            <Tooltip label={mainLabel} shortcut={["Enter"]}>
              <button
                type="button"
                aria-label={shellMode ? "Run command" : running ? "Queue message" : "Send message"}
                disabled={empty || readOnly || starting}
                onClick={() => void submit(false)}
                className="inline-flex size-8 shrink-0 items-center justify-center rounded-full bg-inverse text-inverse-fg transition-opacity duration-100 hover:opacity-90 disabled:opacity-35"
              >
                {starting ? <Spinner size={14} /> : <ArrowUp size={16} strokeWidth={2.25} />}
              </button>
            </Tooltip>
          )}
        </div>
      </div>
    </div>
  );
}
