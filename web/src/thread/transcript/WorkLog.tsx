import { ChevronRight } from "lucide-react";
import { Fragment, useState } from "react";
import type { TurnBlock } from "../../fold/types";
import { formatDuration, formatTokenRate } from "../../format/format";
import { Collapse, classNames } from "../../ui";
import { FilesChanged, ItemView, toolKindOf } from "../cards";
import { turnDuration, workSummary, type AnswersMap, type GateMap } from "./derive";
import type { TurnSpeed } from "../../usage/analytics";

export interface WorkLogProps {
  block: TurnBlock;
  gates: GateMap;
  answers: AnswersMap;
  sessionId: string;
  speed: TurnSpeed | null;
}

/** A finished turn's work, folded behind one line. */
export function WorkLog({ block, gates, answers, sessionId, speed }: WorkLogProps) {
  const [open, setOpen] = useState(block.info?.terminal === "failed");
  const duration = turnDuration(block);
  const summary = workSummary(block.entries, toolKindOf);
  const parts = [summary, speed ? formatTokenRate(speed.tokensPerSecond) : ""].filter((p) => p !== "");
  return (
    <div className="flex flex-col gap-1.5">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
        className="group/log -ml-1 flex min-h-7 items-center gap-1.5 self-start rounded-md px-1 text-sm text-muted hover:bg-hover hover:text-fg"
      >
        <ChevronRight size={14} aria-hidden className={classNames("transition-transform duration-150", open && "rotate-90")} />
        <span className="font-medium">{duration !== null ? `Worked for ${formatDuration(duration)}` : "Work log"}</span>
        {parts.map((p) => (
          <Fragment key={p}>
            <span aria-hidden className="h-3 w-px bg-line-strong" />
            <span className="text-subtle">{p}</span>
          </Fragment>
        ))}
      </button>
      <FilesChanged entries={block.entries} sessionId={sessionId} />
      <Collapse open={open}>
        <div className="ml-2 flex flex-col gap-1 border-l border-line pl-4">
          {block.entries.map((item) => (
            <ItemView
              key={item.itemId}
              item={item}
              gate={gates.get(item.itemId) ?? null}
              answers={answers.get(item.itemId) ?? null}
              sessionId={sessionId}
            />
          ))}
        </div>
      </Collapse>
    </div>
  );
}
