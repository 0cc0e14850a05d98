// Rules of the approval card and of automatic approval: the choices as the card reads them, which
// choice a key or the primary button takes, the card's heading and notice, and where automatic
// approval may act.

import { providerOfSession } from "../catalog/catalog";
import { asRecord } from "../fold/values";
import type { ApprovalRequest } from "../fold/types";

export interface ApprovalChoice {
  choiceId: string;
  label: string;
  decision: string;
  acceptsFeedback: boolean;
  rulePreview: string | null;
}

/** The request's choices that carry an id, in the order given; absent counts as none. */
export function approvalChoices(request: ApprovalRequest): ApprovalChoice[] {
  const list = Array.isArray(request.availableChoices) ? request.availableChoices : [];
  const choices: ApprovalChoice[] = [];
  for (const raw of list) {
    const c = asRecord(raw);
    if (c === null || typeof c.choiceId !== "string") continue;
    choices.push({
      choiceId: c.choiceId,
      label: typeof c.label === "string" && c.label !== "" ? c.label : c.choiceId,
      decision: typeof c.decision === "string" ? c.decision : "",
      acceptsFeedback: c.acceptsFeedback === true,
      rulePreview: typeof c.rulePreview === "string" && c.rulePreview !== "" ? c.rulePreview : null,
    });
  }
  return choices;
}

export const isAllowing = (choice: ApprovalChoice): boolean => choice.decision === "approved";

/** The first allowing choice, else the first choice. */
export function primaryChoice(choices: readonly ApprovalChoice[]): ApprovalChoice | null {
  return choices.find(isAllowing) ?? choices[0] ?? null;
}

/** The first refusing choice (key R). */
export function rejectChoice(choices: readonly ApprovalChoice[]): ApprovalChoice | null {
  return choices.find((c) => !isAllowing(c)) ?? null;
}

/** The first allowing choice that adds no rule: the one automatic approval may take. */
export function allowOnceChoice(choices: readonly ApprovalChoice[]): ApprovalChoice | null {
  return choices.find((c) => isAllowing(c) && c.rulePreview === null) ?? null;
}

/** "{agent} wants to " and the subject's title with its first letter lower-cased. */
export function approvalHeading(title: string, agent = "Muse"): string {
  return `${agent} wants to ${title.charAt(0).toLowerCase()}${title.slice(1)}`;
}

/** The line under the heading. */
export function approvalNotice(request: ApprovalRequest): string {
  const subject = asRecord(request.subject);
  const stages = Array.isArray(subject?.stages) ? subject.stages.length : 0;
  let text = "";
  if (request.protectedWrite === true) text += "This touches a protected path. ";
  if (request.judgeEscalated === true) text += "A safety check flagged it for you to review. ";
  if (stages > 1) text += `Part of a ${stages}-step command. `;
  return `${text}Nothing runs until you decide.`;
}

/** The key hints of the primary card, or null when it shows none. */
export function approvalKeyHint(count: number): string | null {
  if (count < 2) return null;
  return count > 2 ? `· 1 to ${Math.min(count, 9)}` : "";
}

const OVERLAY_ROLES = '[role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"]';

/** True when a dialog or menu outside the card has the focus: it takes its own keys. */
export function overlayHasFocus(active: Element | null, card: Element | null): boolean {
  if (active === null || (card !== null && card.contains(active))) return false;
  return active.closest(OVERLAY_ROLES) !== null;
}

export interface KeyContext {
  key: string;
  /** Meta, Ctrl or Alt held. */
  modified: boolean;
  /** The key was typed into a text field or editable content. */
  typing: boolean;
  /** The choice whose button has the focus, if any. */
  focusedChoiceId: string | null;
}

/**
 * The choice a key takes: A the primary choice, R the reject choice, 1 to 9 the choice at that
 * position. Nothing from a text field or with a modifier held, and never a choice that adds a
 * permanent rule unless that choice's own button has the focus.
 */
export function approvalKeyChoice(choices: readonly ApprovalChoice[], ctx: KeyContext): ApprovalChoice | null {
  if (ctx.typing || ctx.modified) return null;
  let choice: ApprovalChoice | null = null;
  const key = ctx.key.toLowerCase();
  if (key === "a") choice = primaryChoice(choices);
  else if (key === "r") choice = rejectChoice(choices);
  else if (/^[1-9]$/.test(key)) choice = choices[Number(key) - 1] ?? null;
  if (choice === null) return null;
  if (choice.rulePreview !== null && ctx.focusedChoiceId !== choice.choiceId) return null;
  return choice;
}

/** The digit of a question option key (1 to 9 give 0 to 8), or null. */
export function optionKeyIndex(key: string): number | null {
  return /^[1-9]$/.test(key) ? Number(key) - 1 : null;
}

/**
 * Whether automatic approval can act in the thread at all: Muse threads outside general chats,
 * and only while this host may write to the thread.
 */
export function bypassCanAct(sessionId: string, mode: string | null | undefined, readOnly: boolean): boolean {
  return providerOfSession(sessionId) === "muse" && mode !== "chat" && mode !== "image" && !readOnly;
}
