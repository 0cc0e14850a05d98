import { describe, expect, it } from "vitest";
import { answerFor, emptyDraft, firstIncomplete, isComplete, pickOption, questionsOf, typeFreeText, type Question } from "./questions";

const [single, multi, open, atLeastTwo] = questionsOf({
  userInputId: "u1",
  questions: [
    { id: "q1", header: "", question: "Which?", options: [{ label: "A" }, { label: "B", description: "bee" }], selection: { mode: "single" } },
    { id: "q2", question: "Some", options: [{ label: "X" }, { label: "Y" }, { label: "Z" }], selection: { mode: "multiple", maxSelections: 2 } },
    { id: "q3", question: "Why?" },
    { id: "q4", question: "Two", options: [{ label: "1" }, { label: "2" }], selection: { mode: "multiple", minSelections: 2 } },
  ],
}) as [Question, Question, Question, Question];

describe("questions", () => {
  it("reads options, modes and limits", () => {
    expect(single).toMatchObject({ multiple: false, options: [{ label: "A", description: null }, { label: "B", description: "bee" }] });
    expect(multi).toMatchObject({ multiple: true, maxSelections: 2, minSelections: null });
    expect(questionsOf({ userInputId: "u" })).toEqual([]);
  });

  it("multiple: toggles in pick order and stops at the maximum", () => {
    let d = pickOption(multi, emptyDraft, "Z");
    d = pickOption(multi, d, "X");
    expect(d.selections.q2).toEqual(["Z", "X"]);
    expect(pickOption(multi, d, "Y")).toBe(d);
    expect(pickOption(multi, d, "Z").selections.q2).toEqual(["X"]);
    expect(answerFor(multi, d)).toEqual({ questionId: "q2", selectedLabels: ["Z", "X"] });
  });

  it("single: a pick replaces the selection and clears the free text", () => {
    let d = typeFreeText(single, emptyDraft, "mine");
    d = pickOption(single, d, "A");
    d = pickOption(single, d, "B");
    expect(d).toEqual({ selections: { q1: ["B"] }, freeText: {} });
    expect(answerFor(single, d)).toEqual({ questionId: "q1", selectedLabel: "B" });
  });

  it("free text wins over selections and, in single mode, clears them", () => {
    const picked = pickOption(single, emptyDraft, "A");
    const typed = typeFreeText(single, picked, "  other  ");
    expect(typed.selections.q1).toBeUndefined();
    expect(answerFor(single, typed)).toEqual({ questionId: "q1", freeText: "other" });
    const both = typeFreeText(multi, pickOption(multi, emptyDraft, "X"), "text");
    expect(both.selections.q2).toEqual(["X"]);
    expect(answerFor(multi, both)).toEqual({ questionId: "q2", freeText: "text" });
    expect(typeFreeText(open, emptyDraft, "x".repeat(600)).freeText.q3).toHaveLength(500);
  });

  it("completeness: blank text does not count; a minimum above 1 is honoured", () => {
    expect(isComplete(open, typeFreeText(open, emptyDraft, "   "))).toBe(false);
    expect(isComplete(open, typeFreeText(open, emptyDraft, "ok"))).toBe(true);
    const one = pickOption(atLeastTwo, emptyDraft, "1");
    expect(isComplete(atLeastTwo, one)).toBe(false);
    expect(isComplete(atLeastTwo, pickOption(atLeastTwo, one, "2"))).toBe(true);
    expect(firstIncomplete([single, open], pickOption(single, emptyDraft, "A"))).toBe(1);
  });
});
