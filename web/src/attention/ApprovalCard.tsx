import { Check, CircleCheck, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { isTypingTarget } from "../app/shortcuts";
import { agentName, providerOfSession } from "../catalog/catalog";
import type { Controller } from "../controller";
import type { ApprovalRequest } from "../fold/types";
import { useController, useStore } from "../store/react";
import { busyKeys } from "../store/state";
import { Button, Kbd, Spinner, Tooltip } from "../ui";
import {
  approvalChoices,
  approvalHeading,
  approvalKeyChoice,
  approvalKeyHint,
  approvalNotice,
  bypassCanAct,
  isAllowing,
  overlayHasFocus,
  primaryChoice,
  type ApprovalChoice,
} from "./approvals";
import { approvalSubject } from "../thread/tools/approvalSubject";

export interface ApprovalCardProps {
  request: ApprovalRequest;
  /** The first pending approval of the thread: the one the keys reach. */
  primary: boolean;
}

function ChoiceIcon({ choice }: { choice: ApprovalChoice }) {
  if (!isAllowing(choice)) return <X size={14} aria-hidden />;
  if (choice.rulePreview !== null) return <CircleCheck size={14} aria-hidden />;
  return <Check size={14} aria-hidden />;
}

export function ApprovalCard({ request, primary }: ApprovalCardProps) {
  const controller = useController<Controller>();
  const sessionId = request.sessionId ?? "";
  const agent = agentName(providerOfSession(sessionId));
  const busy = useStore((s) => busyKeys.approval(request.approvalId) in s.busy);
  const armed = useStore((s) => s.bypassAll || s.bypassThreads.includes(sessionId));
  const canBypass = useStore((s) => bypassCanAct(sessionId, s.sessions[sessionId]?.mode, s.threads[sessionId]?.readOnly ?? false));
  const [chosen, setChosen] = useState<string | null>(null);
  const [feedbackFor, setFeedbackFor] = useState<ApprovalChoice | null>(null);
  const [confirmBypass, setConfirmBypass] = useState(false);
  const root = useRef<HTMLElement>(null);

  const choices = approvalChoices(request);
  const primaryId = primaryChoice(choices)?.choiceId ?? null;
  const subject = approvalSubject(request);

  const decide = (choice: ApprovalChoice, feedback: string | null) => {
    setChosen(choice.choiceId);
    void controller.decide({ ...request, sessionId }, choice.choiceId, feedback).then(() => setFeedbackFor(null));
  };
  const choose = (choice: ApprovalChoice) => {
    if (busy) return;
    if (choice.acceptsFeedback) setFeedbackFor(choice);
    else decide(choice, null);
  };
  const chooseRef = useRef(choose);
  chooseRef.current = choose;

  useEffect(() => {
    if (!primary || feedbackFor !== null) return;
    const onKey = (event: KeyboardEvent) => {
      const active = document.activeElement;
      const inCard = active instanceof HTMLElement && root.current?.contains(active) === true;
      const focused = inCard ? active.closest("[data-choice-id]") : null;
      const choice = approvalKeyChoice(approvalChoices(request), {
        key: event.key,
        modified: event.metaKey || event.ctrlKey || event.altKey,
        typing: isTypingTarget(event.target) || isTypingTarget(active) || overlayHasFocus(active, root.current),
        focusedChoiceId: focused?.getAttribute("data-choice-id") ?? null,
      });
      if (choice === null) return;
      event.preventDefault();
      chooseRef.current(choice);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [primary, feedbackFor, request]);

  const hint = primary ? approvalKeyHint(choices.length) : null;

  return (
    <section
      ref={root}
      aria-label="Approval needed"
      className="enter-up rounded-xl bg-raised p-3 ring-1 ring-warn-line"
    >
      <h3 className="text-sm font-semibold text-fg">{approvalHeading(subject.title, agent)}</h3>
      <p className="mt-0.5 text-xs text-muted">{approvalNotice(request)}</p>
      {subject.detail !== null && (
        <pre className="mt-2 max-h-[176px] overflow-auto rounded-lg bg-sunken p-2 font-mono text-xs break-words whitespace-pre-wrap text-fg">
          {subject.detail}
        </pre>
      )}
      {feedbackFor !== null ? (
        <FeedbackForm
          approvalId={request.approvalId}
          agent={agent}
          choice={feedbackFor}
          busy={busy}
          onBack={() => setFeedbackFor(null)}
          onSubmit={(text) => decide(feedbackFor, text.trim() === "" ? null : text.trim())}
        />
      ) : choices.length === 0 ? (
        <p className="mt-2 text-sm text-muted">No choices were offered. Decide in the {agent} terminal.</p>
      ) : (
        <div className="mt-2.5 flex flex-wrap items-center gap-1.5">
          {choices.map((choice) => {
            const button = (
              <Button
                key={choice.choiceId}
                size="sm"
                variant={choice.choiceId === primaryId ? "primary" : "secondary"}
                disabled={busy}
                data-choice-id={choice.choiceId}
                onClick={() => choose(choice)}
              >
                {busy && chosen === choice.choiceId ? <Spinner size={12} /> : <ChoiceIcon choice={choice} />}
                {choice.label}
              </Button>
            );
            return choice.rulePreview !== null ? (
              <Tooltip key={choice.choiceId} label={`Adds the rule ${choice.rulePreview}`}>
                {button}
              </Tooltip>
            ) : (
              button
            );
          })}
          {hint !== null && (
            <span className="ml-auto hidden items-center gap-1 text-2xs text-subtle md:inline-flex" aria-hidden>
              <Kbd>A</Kbd> allow <Kbd>R</Kbd> reject {hint}
            </span>
          )}
        </div>
      )}
      {feedbackFor === null && choices.length > 0 && canBypass && !armed && (
        <BypassOffer
          confirming={confirmBypass}
          onAsk={() => setConfirmBypass(true)}
          onCancel={() => setConfirmBypass(false)}
          onConfirm={() => {
            setConfirmBypass(false);
            controller.setThreadBypass(sessionId, true);
          }}
        />
      )}
    </section>
  );
}

interface BypassOfferProps {
  confirming: boolean;
  onAsk: () => void;
  onCancel: () => void;
  onConfirm: () => void;
}

function BypassOffer({ confirming, onAsk, onCancel, onConfirm }: BypassOfferProps) {
  if (!confirming) {
    return (
      <Tooltip label="Allow this and everything else this thread asks, until you close Varquel">
        <button type="button" onClick={onAsk} className="mt-2 text-xs text-muted underline-offset-2 hover:text-fg hover:underline">
          Stop asking in this thread
        </button>
      </Tooltip>
    );
  }
  return (
    <div role="group" aria-label="Stop asking in this thread" className="mt-2 flex flex-wrap items-center gap-1.5 text-xs text-muted">
      <span>Allow this and everything else this thread asks, until you close Varquel?</span>
      <Button size="sm" variant="secondary" onClick={onConfirm}>
        Allow everything
      </Button>
      <Button size="sm" variant="ghost" onClick={onCancel}>
        Keep asking
      </Button>
    </div>
  );
}

interface FeedbackFormProps {
  approvalId: string;
  agent: string;
  choice: ApprovalChoice;
  busy: boolean;
  onBack: () => void;
  onSubmit: (text: string) => void;
}

function FeedbackForm({ approvalId, agent, choice, busy, onBack, onSubmit }: FeedbackFormProps) {
  const [text, setText] = useState("");
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => field.current?.focus(), []);
  const id = `fb-${approvalId}`;
  return (
    <form
      className="mt-2.5 flex flex-col gap-1.5"
      onSubmit={(event) => {
        event.preventDefault();
        if (!busy) onSubmit(text);
      }}
    >
      <label htmlFor={id} className="text-xs text-muted">
        Tell {agent} what to do instead (optional)
      </label>
      <textarea
        ref={field}
        id={id}
        rows={2}
        value={text}
        disabled={busy}
        onChange={(event) => setText(event.target.value)}
        className="resize-none rounded-lg bg-sunken p-2 text-sm text-fg ring-1 ring-line outline-none focus:ring-line-strong"
      />
      <div className="flex gap-1.5">
        <Button size="sm" variant="ghost" onClick={onBack} disabled={busy}>
          Back
        </Button>
        <Button size="sm" variant="primary" type="submit" loading={busy}>
          {choice.label}
        </Button>
      </div>
    </form>
  );
}
