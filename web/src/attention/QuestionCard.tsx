import { useEffect, useRef, useState } from "react";
import { isTypingTarget } from "../app/shortcuts";
import { agentName, providerOfSession } from "../catalog/catalog";
import type { Controller } from "../controller";
import type { UserInputRequest } from "../fold/types";
import { useController, useStore } from "../store/react";
import { busyKeys } from "../store/state";
import { Button, classNames } from "../ui";
import { optionKeyIndex, overlayHasFocus } from "./approvals";
import {
  ADVANCE_DELAY_MS,
  answerFor,
  emptyDraft,
  firstIncomplete,
  FREE_TEXT_MAX,
  isComplete,
  pickOption,
  questionsOf,
  typeFreeText,
  type AnswerDraft,
} from "./questions";

export interface QuestionCardProps {
  request: UserInputRequest;
  /** Digit keys pick this card's options. */
  keyboard: boolean;
}

export function QuestionCard({ request, keyboard }: QuestionCardProps) {
  const controller = useController<Controller>();
  const busy = useStore((s) => busyKeys.input(request.userInputId) in s.busy);
  const questions = questionsOf(request);
  const [index, setIndex] = useState(0);
  const [draft, setDraft] = useState<AnswerDraft>(emptyDraft);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const root = useRef<HTMLElement>(null);

  const clearTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => clearTimer, []);

  // One send per answer: a send on its way takes no second one, from a click or the advance timer.
  const sending = useRef(false);
  const submit = (at: AnswerDraft) => {
    const missing = firstIncomplete(questions, at);
    if (missing >= 0) {
      setIndex(missing);
      return;
    }
    if (sending.current || busy) return;
    sending.current = true;
    void controller.answer(request, questions.map((q) => answerFor(q, at))).finally(() => {
      sending.current = false;
    });
  };
  // Moving on by hand takes the place of a pending automatic advance.
  const advance = (from: number, at: AnswerDraft) => {
    clearTimer();
    if (from >= questions.length - 1) submit(at);
    else setIndex(from + 1);
  };

  const current = questions[Math.min(index, questions.length - 1)];
  const pick = (label: string) => {
    if (busy || current === undefined) return;
    const next = pickOption(current, draft, label);
    setDraft(next);
    if (!current.multiple) {
      clearTimer();
      const from = index;
      timer.current = setTimeout(() => {
        timer.current = null;
        advance(from, next);
      }, ADVANCE_DELAY_MS);
    }
  };
  const pickRef = useRef(pick);
  pickRef.current = pick;

  useEffect(() => {
    if (!keyboard) return;
    const onKey = (event: KeyboardEvent) => {
      if (isTypingTarget(event.target) || event.metaKey || event.ctrlKey || event.altKey) return;
      if (overlayHasFocus(document.activeElement, root.current)) return;
      const at = optionKeyIndex(event.key);
      const option = at === null ? undefined : current?.options[at];
      if (option === undefined) return;
      event.preventDefault();
      pickRef.current(option.label);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [keyboard, current]);

  if (current === undefined) return null;
  const last = index >= questions.length - 1;
  const complete = isComplete(current, draft);
  const selected = draft.selections[current.id] ?? [];
  const hasOptions = current.options.length > 0;
  const fieldId = `qa-${request.userInputId}-${current.id}`;
  const asking = `${agentName(providerOfSession(typeof request.sessionId === "string" ? request.sessionId : ""))} has a question`;

  return (
    <section ref={root} aria-label={asking} className="enter-up rounded-xl bg-raised p-3 ring-1 ring-warn-line">
      <h3 className="text-xs font-medium text-muted">{current.header || asking}</h3>
      <p className="mt-0.5 text-sm font-medium text-fg">{current.question}</p>
      {hasOptions && (
        <div
          role={current.multiple ? "group" : "radiogroup"}
          aria-label={current.question || "Options"}
          className="mt-2 flex flex-col gap-1"
        >
          {current.options.map((option, i) => {
            const on = selected.includes(option.label);
            return (
              <button
                key={option.label}
                type="button"
                role={current.multiple ? "checkbox" : "radio"}
                aria-checked={on}
                disabled={busy}
                onClick={() => pick(option.label)}
                className={classNames(
                  "group flex items-start gap-2 rounded-lg px-2 py-1.5 text-left text-sm ring-1 transition-colors",
                  on ? "bg-accent-soft text-fg ring-accent" : "text-fg ring-line hover:bg-hover",
                )}
              >
                <span className="min-w-0 flex-1">
                  <span className="block">{option.label}</span>
                  {option.description !== null && <span className="block text-xs text-muted">{option.description}</span>}
                </span>
                {keyboard && i < 9 && (
                  <span aria-hidden className="text-2xs text-subtle opacity-0 group-hover:opacity-100">
                    {i + 1}
                  </span>
                )}
              </button>
            );
          })}
        </div>
      )}
      {current.multiple && current.maxSelections !== null && (
        <p className="mt-1 text-xs text-subtle">Choose up to {current.maxSelections}</p>
      )}
      <label htmlFor={fieldId} className={hasOptions ? "sr-only" : "mt-2 block text-xs text-muted"}>
        {hasOptions ? "Answer something else" : "Your answer"}
      </label>
      <input
        id={fieldId}
        type="text"
        maxLength={FREE_TEXT_MAX}
        value={draft.freeText[current.id] ?? ""}
        placeholder={hasOptions ? "Something else" : "Type your answer"}
        disabled={busy}
        onChange={(event) => {
          clearTimer();
          setDraft(typeFreeText(current, draft, event.target.value));
        }}
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.nativeEvent.isComposing && isComplete(current, draft)) {
            event.preventDefault();
            advance(index, draft);
          }
        }}
        className="mt-1.5 h-8 w-full rounded-lg bg-sunken px-2 text-sm text-fg ring-1 ring-line outline-none focus:ring-line-strong"
      />
      <div className="mt-2.5 flex flex-wrap items-center gap-1.5">
        {questions.length > 1 && (
          <>
            <Button size="sm" variant="ghost" disabled={index === 0} onClick={() => setIndex(index - 1)}>
              Previous question
            </Button>
            <span className="text-xs text-muted tabular-nums">
              {index + 1} / {questions.length}
            </span>
            <Button size="sm" variant="ghost" disabled={last} onClick={() => setIndex(index + 1)}>
              Next question
            </Button>
          </>
        )}
        <span className="flex-1" />
        <Button size="sm" variant="ghost" disabled={busy} onClick={() => void controller.skipQuestion(request)}>
          Skip
        </Button>
        <Button size="sm" variant="primary" disabled={!complete} loading={busy} onClick={() => advance(index, draft)}>
          {last ? "Send answer" : "Continue"}
        </Button>
      </div>
    </section>
  );
}
