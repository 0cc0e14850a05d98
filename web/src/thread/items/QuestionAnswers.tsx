import type { ThreadItem } from "../../fold/types";
import { isPlainObject, parseToolArgs } from "../tools/toolKind";

function answerText(answer: Record<string, unknown> | undefined, settled: boolean): string {
  if (answer) {
    if (typeof answer.selectedLabel === "string" && answer.selectedLabel !== "") return answer.selectedLabel;
    if (Array.isArray(answer.selectedLabels) && answer.selectedLabels.length > 0) return answer.selectedLabels.join(", ");
    if (typeof answer.freeText === "string" && answer.freeText !== "") return answer.freeText;
  }
  return settled ? "Skipped" : "Waiting for your answer";
}

/** Each question of a question call with the answer given, once the question was settled. */
export function QuestionAnswers({ item, answers }: { item: ThreadItem; answers: readonly unknown[] | null }) {
  const questions = parseToolArgs(item.args)?.questions;
  if (!Array.isArray(questions) || questions.length === 0) return null;
  const given = (answers ?? []).filter(isPlainObject);
  return (
    <dl className="flex flex-col gap-2 text-sm">
      {questions.map((question, index) => {
        const q = isPlainObject(question) ? question : {};
        const id = typeof q.id === "string" ? q.id : String(index);
        const answer = given.find((a) => a.questionId === id);
        return (
          <div key={index}>
            <dt className="text-muted">{typeof q.question === "string" ? q.question : "Question"}</dt>
            <dd className="text-fg">{answerText(answer, answers !== null)}</dd>
          </div>
        );
      })}
    </dl>
  );
}
