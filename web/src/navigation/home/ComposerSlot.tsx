import { ArrowUp } from "lucide-react";
import { useState } from "react";
import type { Controller } from "../../controller/Controller";
import { baseName } from "../../format/format";
import { useController, useStore } from "../../store/react";
import { busyKeys } from "../../store/state";
import { IconButton } from "../../ui/Button";
import { Folder } from "lucide-react";

export interface ComposerSlotProps {
  cwd: string | null;
  chat?: boolean;
  image?: boolean;
}

/**
 * Where the home screens hold the composer. Until the full composer is part of the client this is
 * its smallest working form: one text box that sends with Enter through the controller, and the
 * status line naming the folder.
 */
export function ComposerSlot({ cwd, chat = false, image = false }: ComposerSlotProps) {
  const controller = useController<Controller>();
  const starting = useStore((s) => busyKeys.start in s.busy);
  const [text, setText] = useState("");
  const send = async () => {
    if (text.trim() === "" || starting) return;
    const sent = await controller.send(text);
    if (sent) setText("");
  };
  const placeholder = image
    ? "Describe the image you want to create"
    : chat
      ? "Ask anything"
      : "Describe a change, a fix, or a question about the code. Use @path to point at files.";
  return (
    <div data-composer-slot className="flex flex-col gap-2">
      <div className="flex items-end gap-2 rounded-2xl bg-raised p-3 shadow-btn ring-1 ring-line focus-within:ring-line-strong">
        <textarea
          autoFocus
          rows={3}
          aria-label={chat ? "Message" : "Message your agent"}
          placeholder={placeholder}
          value={text}
          onChange={(e) => setText(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
              e.preventDefault();
              void send();
            }
          }}
          className="min-h-[4.5rem] flex-1 resize-none bg-transparent text-[15px] leading-relaxed text-fg outline-none placeholder:text-subtle"
        />
        <IconButton label="Send" size="md" disabled={text.trim() === "" || starting} onClick={() => void send()} className="bg-inverse text-inverse-fg hover:bg-inverse hover:opacity-90 hover:text-inverse-fg">
          <ArrowUp size={16} />
        </IconButton>
      </div>
      <div className="flex items-center gap-2 px-1 text-xs text-subtle">
        {chat || cwd === null ? (
          <span>No project attached</span>
        ) : (
          <span title={cwd} className="flex items-center gap-1">
            <Folder aria-hidden size={12} />
            {baseName(cwd)}
          </span>
        )}
        <span className="flex-1" />
        <span className="max-md:hidden">Enter to send, Shift+Enter for a new line</span>
      </div>
    </div>
  );
}
