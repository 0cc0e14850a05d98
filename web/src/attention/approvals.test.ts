import { describe, expect, it } from "vitest";
import type { ApprovalRequest } from "../fold/types";
import {
  allowOnceChoice,
  approvalChoices,
  approvalHeading,
  approvalKeyChoice,
  approvalKeyHint,
  approvalNotice,
  bypassCanAct,
  primaryChoice,
  rejectChoice,
  type ApprovalChoice,
} from "./approvals";

const choice = (choiceId: string, decision: string, extra: Partial<ApprovalChoice> = {}) => ({
  choiceId,
  label: choiceId,
  decision,
  ...extra,
});
const request = (choices: unknown[], extra: Partial<ApprovalRequest> = {}): ApprovalRequest => ({
  approvalId: "a1",
  availableChoices: choices,
  ...extra,
});

describe("choices", () => {
  it.each([
    ["allow first", [choice("deny", "denied"), choice("yes", "approved")], "yes", "deny", "yes"],
    ["all refusing: primary falls back to the first", [choice("no", "denied"), choice("never", "abort")], "no", "no", null],
    ["all allowing: no reject", [choice("yes", "approved"), choice("always", "approved", { rulePreview: "Bash(ls)" })], "yes", null, "yes"],
    ["only a rule-adding allow", [choice("always", "approved", { rulePreview: "Bash(*)" }), choice("no", "denied")], "always", "no", null],
    ["none", [], null, null, null],
  ] as const)("%s", (_label, raw, primary, reject, once) => {
    const list = approvalChoices(request([...raw]));
    expect(primaryChoice(list)?.choiceId ?? null).toBe(primary);
    expect(rejectChoice(list)?.choiceId ?? null).toBe(reject);
    expect(allowOnceChoice(list)?.choiceId ?? null).toBe(once);
  });

  it("skips entries without an id and treats an absent list as empty", () => {
    expect(approvalChoices(request([null, { label: "x" }, choice("ok", "approved")])).map((c) => c.choiceId)).toEqual(["ok"]);
    expect(approvalChoices({ approvalId: "a" })).toEqual([]);
  });
});

describe("heading, notice and hints", () => {
  it("lower-cases the title's first letter", () => {
    expect(approvalHeading("Run a shell command")).toBe("Muse wants to run a shell command");
  });

  it.each([
    [{}, "Nothing runs until you decide."],
    [
      { protectedWrite: true, judgeEscalated: true, subject: { kind: "shell", stages: [{ argv: ["a"] }, { argv: ["b"] }, { argv: ["c"] }] } },
      "This touches a protected path. A safety check flagged it for you to review. Part of a 3-step command. Nothing runs until you decide.",
    ],
    [{ subject: { kind: "shell", stages: [{ argv: ["a"] }] } }, "Nothing runs until you decide."],
  ])("notice %#", (extra, text) => {
    expect(approvalNotice(request([], extra as Partial<ApprovalRequest>))).toBe(text);
  });

  it.each([
    [1, null],
    [2, ""],
    [3, "· 1 to 3"],
    [12, "· 1 to 9"],
  ])("%i choices: hint %j", (n, hint) => {
    expect(approvalKeyHint(n)).toBe(hint);
  });
});

describe("keys", () => {
  const list = approvalChoices(
    request([choice("once", "approved"), choice("always", "approved", { rulePreview: "Bash(rm *)" }), choice("no", "denied")]),
  );
  const ctx = { modified: false, typing: false, focusedChoiceId: null };
  it.each([
    ["a", ctx, "once"],
    ["A", ctx, "once"],
    ["r", ctx, "no"],
    ["1", ctx, "once"],
    ["3", ctx, "no"],
    ["4", ctx, null],
    ["0", ctx, null],
    ["x", ctx, null],
    ["a", { ...ctx, typing: true }, null],
    ["1", { ...ctx, modified: true }, null],
    // the rule-adding choice is taken by its key only while its own button has the focus
    ["2", ctx, null],
    ["2", { ...ctx, focusedChoiceId: "once" }, null],
    ["2", { ...ctx, focusedChoiceId: "always" }, "always"],
  ] as const)("%s %j → %s", (key, context, expected) => {
    expect(approvalKeyChoice(list, { key, ...context })?.choiceId ?? null).toBe(expected);
  });

  it("A never takes a rule-adding primary choice without its focus", () => {
    const rules = approvalChoices(request([choice("always", "approved", { rulePreview: "x" }), choice("no", "denied")]));
    expect(approvalKeyChoice(rules, { key: "a", ...ctx })).toBeNull();
  });
});

describe("where automatic approval can act", () => {
  it.each([
    ["m1", "project", false, true],
    ["m1", "chat", false, false],
    ["m1", "image", false, false],
    ["m1", "project", true, false],
    ["codex:c1", "project", false, false],
    ["antigravity:g1", "project", false, false],
    ["openrouter:o1", "project", false, false],
  ])("%s %s read-only %s → %s", (id, mode, readOnly, can) => {
    expect(bypassCanAct(id, mode, readOnly)).toBe(can);
  });
});
