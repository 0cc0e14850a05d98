import { ChevronDown, Target } from "lucide-react";
import { useMemo } from "react";
import { formatMoney, type ModelEntry } from "../catalog/catalog";
import type { Controller } from "../controller";
import { formatCompactNumber, formatDuration, formatRelativeTime } from "../format/format";
import type { ThreadFold } from "../fold/types";
import { turnCost } from "../usage/analytics";
import { shallowEqual, useController, useNow, useStore } from "../store/react";
import { busyKeys } from "../store/state";
import { Button, classNames, Collapse } from "../ui";
import { cardKeys } from "./cards";
import { focusComposerSoon, readComposerText } from "./composerBridge";
import { goalComposerText, goalCost, goalElapsed, goalToneClasses, summarizeGoal, type CostOfTurn } from "./goal";
import { HideCardButton } from "./HideCardButton";

export interface GoalCardProps {
  sessionId: string;
  running: boolean;
  readOnly: boolean;
}

function Figure({ label, value, title }: { label: string; value: string; title?: string }) {
  return (
    <div className="min-w-0" title={title}>
      <dt className="text-2xs text-subtle">{label}</dt>
      <dd className="truncate text-xs font-medium text-fg tabular-nums">{value}</dd>
    </div>
  );
}

/** A turn's cost at list prices; a turn priced in more than one currency counts as incomplete. */
function listCost(fold: ThreadFold, turnId: string, models: readonly ModelEntry[]): CostOfTurn | null {
  const cost = turnCost(fold, turnId, models);
  if (cost === null) return null;
  return { cost: cost.cost, currency: cost.currency, complete: cost.complete && cost.costs.length <= 1, priced: cost.costs.length > 0 };
}

export function GoalCard({ sessionId, running, readOnly }: GoalCardProps) {
  const controller = useController<Controller>();
  const key = cardKeys.goal(sessionId);
  // The summary scans the transcript, so it is recomputed only when what it reads changes.
  const inputs = useStore((s) => {
    const fold = s.threads[sessionId]?.fold;
    if (fold === undefined) return null;
    const m = fold.meta;
    return { goal: m.goal, seen: m.goalSeen, since: m.goalSince, statusAt: m.goalStatusAt, pauses: m.goalPauses, calls: m.calls, items: fold.order.length };
  }, shallowEqual);
  const summary = useMemo(
    () => (inputs === null ? null : summarizeGoal(controller.store.get().threads[sessionId].fold)),
    [inputs, controller, sessionId],
  );
  const hidden = useStore((s) => s.prefs.hiddenCards.includes(key));
  const folded = useStore((s) => s.prefs.collapsedCards.includes(key));
  const busy = useStore((s) => busyKeys.goal(sessionId) in s.busy);
  const ticking = summary !== null && summary.tone === "active" && summary.startedAt !== null;
  const now = useNow(1000, ticking);
  const models = useStore((s) => s.models);
  const cost = useMemo(() => {
    if (summary === null) return null;
    const fold = controller.store.get().threads[sessionId].fold;
    return goalCost(summary.turnIds, (id) => listCost(fold, id, models));
  }, [summary, models, controller, sessionId]);

  if (summary === null || hidden) return null;
  const tone = goalToneClasses[summary.tone];
  const percent = Math.round(summary.percent);
  const elapsed = goalElapsed(summary, now);
  const elapsedText = elapsed === null ? null : formatDuration(elapsed) || "0s";
  const lastAt = summary.lastProgressAt ?? summary.endedAt;
  const tokens =
    summary.tokenBudget !== null
      ? `${formatCompactNumber(summary.tokens)} of ${formatCompactNumber(summary.tokenBudget)}`
      : formatCompactNumber(summary.tokens);
  const tokensTitle =
    "Input and output tokens of this goal's model calls." +
    (summary.tokensUsed !== null && summary.tokensUsed > 0
      ? ` Muse's own count at its last goal update: ${formatCompactNumber(summary.tokensUsed)}.`
      : "");
  const costText = cost === null ? "Not known" : `${cost.complete ? "" : "≥ "}${formatMoney(cost.cost, cost.currency)}`;
  const costTitle =
    "What this goal's work would have cost at published API rates." +
    (cost !== null && !cost.complete ? " One of its models has no listed price, so the real figure is higher." : "");
  const showWork = (summary.tone === "active" || summary.tone === "paused" || summary.tone === "attention") && (summary.currentWork || summary.nextWork);

  const prefill = () => {
    controller.prefillComposer(sessionId, goalComposerText(readComposerText(sessionId)));
    focusComposerSoon(sessionId);
  };

  return (
    <section aria-label="Goal" className="rounded-xl bg-raised ring-1 ring-line">
      <div className="flex items-center gap-1 pr-1.5">
        <button
          type="button"
          aria-expanded={!folded}
          onClick={() => controller.setCardOpen(key, folded)}
          className="flex min-w-0 flex-1 items-center gap-2 px-3 py-2 text-left text-sm"
        >
          <Target size={14} aria-hidden className="shrink-0 text-muted" />
          <span className="font-medium text-fg">Goal</span>
          <span className={classNames("rounded-full px-1.5 py-px text-2xs font-medium", tone.badge)}>{summary.label}</span>
          <span className="text-xs text-muted tabular-nums">{percent}%</span>
          {folded && <span className="min-w-0 flex-1 truncate text-xs text-muted">{summary.objective}</span>}
          <span className="ml-auto flex shrink-0 items-center gap-1.5">
            {elapsedText !== null && <span className="text-xs text-muted tabular-nums">{elapsedText}</span>}
            <ChevronDown size={14} aria-hidden className={classNames("text-subtle transition-transform", folded && "-rotate-90")} />
          </span>
        </button>
        <HideCardButton label="Hide the goal" onHide={() => controller.setCardHidden(key, true)} />
      </div>
      <Collapse open={!folded}>
        <div className="flex flex-col gap-2 px-3 pb-3">
          <p className="line-clamp-3 text-sm text-fg" title={summary.objective}>
            {summary.objective}
          </p>
          <div
            role="progressbar"
            aria-label="Goal progress"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent}
            className="h-1.5 overflow-hidden rounded-full bg-active"
          >
            <div className={classNames("h-full rounded-full", tone.bar)} style={{ width: `${summary.percent}%` }} />
          </div>
          <dl className="grid grid-cols-5 gap-2">
            <Figure label={summary.tone === "active" ? "Running for" : "Ran for"} value={elapsedText ?? "Not known"} />
            <Figure label="Turns" value={String(summary.turns)} />
            <Figure label="Tokens" value={tokens} title={tokensTitle} />
            <Figure label="Cost" value={costText} title={costTitle} />
            <Figure
              label="Last update"
              value={lastAt === null ? "None yet" : formatRelativeTime(lastAt, now) || "Not known"}
            />
          </dl>
          {showWork && (
            <dl className="flex flex-col gap-0.5 text-xs">
              {summary.currentWork && (
                <div className="flex gap-1.5">
                  <dt className="text-subtle">Now</dt>
                  <dd className="text-fg">{summary.currentWork}</dd>
                </div>
              )}
              {summary.nextWork && (
                <div className="flex gap-1.5">
                  <dt className="text-subtle">Next</dt>
                  <dd className="text-fg">{summary.nextWork}</dd>
                </div>
              )}
            </dl>
          )}
          {!readOnly && (
            <div className="flex flex-wrap gap-1.5">
              {summary.tone === "active" && (
                <Button size="sm" disabled={busy} onClick={() => void controller.goalAction(sessionId, "pause")}>
                  Pause goal
                </Button>
              )}
              {summary.tone === "active" && running && (
                <Button size="sm" onClick={() => void controller.stop(sessionId)}>
                  Stop turn
                </Button>
              )}
              {(summary.tone === "paused" || summary.tone === "attention") && !running && (
                <Button
                  size="sm"
                  disabled={busy}
                  onClick={() => void controller.continueGoal(sessionId, summary.objective, summary.status)}
                >
                  {summary.tone === "paused" ? "Resume goal" : "Keep going"}
                </Button>
              )}
              <Button size="sm" variant="ghost" onClick={prefill}>
                {summary.tone === "active" ? "Change goal" : "New goal"}
              </Button>
              {summary.tone !== "done" && summary.tone !== "ended" && (
                <Button size="sm" variant="ghost" disabled={busy} onClick={() => void controller.goalAction(sessionId, "clear")}>
                  Clear
                </Button>
              )}
            </div>
          )}
        </div>
      </Collapse>
    </section>
  );
}
