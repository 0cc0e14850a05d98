import { Send, Square } from "lucide-react";
import { useState } from "react";
import type { ThreadItem } from "../../fold/types";
import { useStore } from "../../store/react";
import { busyKeys } from "../../store/state";
import { Button } from "../../ui";
import { useThreadController } from "../ops";
import { subagentButtons, subagentLive } from "./workflow";

export function SubagentControls({ item, sessionId, subagentId }: { item: ThreadItem; sessionId: string; subagentId: string }) {
  const controller = useThreadController();
  const readOnly = useStore((s) => s.threads[sessionId]?.readOnly ?? true);
  const busy = useStore((s) => busyKeys.subagent(sessionId, subagentId) in s.busy);
  const [text, setText] = useState("");
  if (readOnly) return null;
  const live = subagentLive(item);
  const trimmed = text.trim();
  const submit = async () => {
    if (trimmed === "") return;
    const ok = await controller.subagentAction(sessionId, live ? "sendMessage" : "followupTask", subagentId, trimmed);
    if (ok) setText("");
  };
  return (
    <div className="flex flex-col gap-2 pt-1">
      <form
        className="flex items-center gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <input
          aria-label={live ? "Message this subagent" : "Give this subagent a follow-up task"}
          placeholder={live ? "Tell this subagent something" : "Give it a follow-up task"}
          value={text}
          disabled={busy}
          onChange={(e) => setText(e.target.value)}
          className="h-8 min-w-0 flex-1 rounded-lg bg-sunken px-2.5 text-sm text-fg outline-none ring-1 ring-line focus:ring-accent"
        />
        <Button type="submit" variant="secondary" size="sm" disabled={busy || trimmed === ""}>
          <Send size={13} aria-hidden />
          Send
        </Button>
      </form>
      <div className="flex flex-wrap gap-1">
        {subagentButtons(item).map((b) => (
          <Button key={b.action} variant="ghost" size="sm" disabled={busy} onClick={() => void controller.subagentAction(sessionId, b.action, subagentId)}>
            {b.action === "stop" && <Square size={11} aria-hidden className="fill-current" />}
            {b.label}
          </Button>
        ))}
      </div>
    </div>
  );
}
