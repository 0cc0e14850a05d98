// Rules of the question card: the questions as the card reads them, when one is complete, the
// answer it gives, and how a pick changes the selection.

import { asRecord } from "../fold/values";
import type { UserInputRequest } from "../fold/types";

export interface QuestionOption {
  label: string;
  description: string | null;
}

export interface Question {
  id: string;
  header: string;
  question: string;
  options: QuestionOption[];
  multiple: boolean;
  minSelections: number | null;
  maxSelections: number | null;
}

export type QuestionAnswer =
  | { questionId: string; freeText: string }
  | { questionId: string; selectedLabels: string[] }
  | { questionId: string; selectedLabel: string };

export const FREE_TEXT_MAX = 500;
/** Delay between a single-choice pick and the move to the next question. */
export const ADVANCE_DELAY_MS = 420;

const count = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) ? value : null;

export function questionsOf(request: UserInputRequest): Question[] {
  const list = Array.isArray(request.questions) ? request.questions : [];
  const questions: Question[] = [];
  for (const raw of list) {
    const q = asRecord(raw);
    if (q === null || typeof q.id !== "string") continue;
    const selection = asRecord(q.selection);
    const options: QuestionOption[] = [];
    for (const o of Array.isArray(q.options) ? q.options : []) {
      const option = asRecord(o);
      if (option === null || typeof option.label !== "string") continue;
      const description = typeof option.description === "string" && option.description !== "" ? option.description : null;
      options.push({ label: option.label, description });
    }
    questions.push({
      id: q.id,
      header: typeof q.header === "string" ? q.header : "",
      question: typeof q.question === "string" ? q.question : "",
      options,
      multiple: selection?.mode === "multiple",
      minSelections: count(selection?.minSelections),
      maxSelections: count(selection?.maxSelections),
    });
  }
  return questions;
}

export interface AnswerDraft {
  selections: Readonly<Record<string, readonly string[]>>;
  freeText: Readonly<Record<string, string>>;
}

export const emptyDraft: AnswerDraft = { selections: {}, freeText: {} };

export function isComplete(question: Question, draft: AnswerDraft): boolean {
  if ((draft.freeText[question.id] ?? "").trim() !== "") return true;
  const picked = draft.selections[question.id]?.length ?? 0;
  return picked >= Math.max(1, question.minSelections ?? 1);
}

/** The index of the first incomplete question, or -1. */
export function firstIncomplete(questions: readonly Question[], draft: AnswerDraft): number {
  return questions.findIndex((q) => !isComplete(q, draft));
}

/** Free text wins over selections in every mode; a question without options always answers in text. */
export function answerFor(question: Question, draft: AnswerDraft): QuestionAnswer {
  const text = (draft.freeText[question.id] ?? "").trim();
  if (text !== "" || question.options.length === 0) return { questionId: question.id, freeText: text };
  const picked = draft.selections[question.id] ?? [];
  if (question.multiple) return { questionId: question.id, selectedLabels: [...picked] };
  return { questionId: question.id, selectedLabel: picked[0] ?? "" };
}

/** The draft after picking the option: free text cleared; toggled (multiple) or replaced (single). */
export function pickOption(question: Question, draft: AnswerDraft, label: string): AnswerDraft {
  const current = draft.selections[question.id] ?? [];
  let next: readonly string[];
  if (question.multiple) {
    if (current.includes(label)) next = current.filter((l) => l !== label);
    else if (question.maxSelections !== null && current.length >= question.maxSelections) return draft;
    else next = [...current, label];
  } else {
    next = [label];
  }
  const { [question.id]: _cleared, ...freeText } = draft.freeText;
  return { selections: { ...draft.selections, [question.id]: next }, freeText };
}

/** The draft after typing into the free-text field; in single mode the selection goes. */
export function typeFreeText(question: Question, draft: AnswerDraft, text: string): AnswerDraft {
  const freeText = { ...draft.freeText, [question.id]: text.slice(0, FREE_TEXT_MAX) };
  if (question.multiple) return { ...draft, freeText };
  const { [question.id]: _cleared, ...selections } = draft.selections;
  return { selections, freeText };
}
