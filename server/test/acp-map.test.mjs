import { test } from "node:test";
import assert from "node:assert/strict";
import { TurnMapper, outcomeOfStop, PromptClock } from "../src/agents/acpMap.ts";

function mapper(outputs = {}) {
  const events = [];
  const m = new TurnMapper("t1", (method, params) => events.push({ method, params }), { output: (id) => outputs[id] ?? null });
  const items = () => events.filter((e) => e.method.startsWith("item/") && e.params.item).map((e) => e.params.item);
  return { m, events, items };
}
const chunk = (kind, text, messageId) => ({ sessionUpdate: kind, content: { type: "text", text }, ...(messageId ? { messageId } : {}) });

test("form questions: each kind of field as a question, and answers back as the values the form asks for", () => {
  const { m } = mapper();
  const q = m.question({
    mode: "form",
    sessionId: "s",
    message: "Set up the job",
    requestedSchema: {
      type: "object",
      required: ["tags"],
      properties: {
        env: { type: "string", title: "Environment", enum: ["dev", "prod"] },
        level: { type: "string", oneOf: [{ const: "lo", title: "Low" }, { const: "hi", title: "High", description: "louder" }] },
        tags: { type: "array", maxItems: 2, items: { anyOf: [{ const: "a", title: "Alpha" }, { const: "b", title: "Beta" }] } },
        dry: { type: "boolean", description: "Only pretend?" },
        count: { type: "integer" },
        note: { type: "string" },
      },
    },
  });
  assert.equal(q.userInputId, "t1:ask:1");
  assert.equal(q.params.itemId, q.userInputId);
  const byId = Object.fromEntries(q.params.questions.map((x) => [x.id, x]));
  assert.deepEqual(byId.env.options.map((o) => o.label), ["dev", "prod"]);
  assert.deepEqual(byId.level.options, [{ label: "Low" }, { label: "High", description: "louder" }]);
  assert.deepEqual(byId.tags.selection, { mode: "multiple", minSelections: 1, maxSelections: 2 });
  assert.deepEqual([byId.dry.question, byId.dry.options.map((o) => o.label)], ["Only pretend?", ["Yes", "No"]]);
  assert.deepEqual([byId.count.options, byId.count.selection, byId.note.question], [[], undefined, "Set up the job"]);
  const content = q.answer([
    { questionId: "env", selectedLabel: "prod" },
    { questionId: "level", selectedLabel: "High" },
    { questionId: "tags", selectedLabels: ["Beta", "Alpha"] },
    { questionId: "dry", selectedLabel: "No" },
    { questionId: "count", freeText: "7.9" },
    { questionId: "note", freeText: "hi" },
  ]);
  assert.deepEqual(content, { env: "prod", level: "hi", tags: ["b", "a"], dry: false, count: 7, note: "hi" });
  // a form with no fields still asks its message
  assert.deepEqual(m.question({ mode: "form", sessionId: "s", message: "Anything else?", requestedSchema: { type: "object" } }).params.questions, [
    { id: "answer", header: "", question: "Anything else?", options: [] },
  ]);
});

test("chunks: a change of kind or of message id starts a new item; a message id that comes back gets a fresh item", () => {
  const { m, items } = mapper();
  m.update(chunk("agent_thought_chunk", "hmm", "r"));
  m.update(chunk("agent_message_chunk", "one ", "a"));
  m.update(chunk("agent_message_chunk", "two", "a"));
  m.update(chunk("agent_message_chunk", "aside", "b"));
  m.update(chunk("agent_message_chunk", "three", "a"));
  m.finish("completed");
  const done = items().filter((i) => i.status !== "inProgress");
  assert.deepEqual(
    done.map((i) => [i.itemId, i.kind, i.text, i.phase]),
    [
      ["t1-r", "reasoning", "hmm", undefined],
      ["t1-a", "agentMessage", "one two", undefined],
      ["t1-b", "agentMessage", "aside", undefined],
      ["t1-a-2", "agentMessage", "three", "final_answer"],
    ],
  );
  assert.deepEqual(done[0].summary, ["hmm"]);
});

test("tool calls left open end with the turn: cancelled, rejected when refused, and no final answer unless completed", () => {
  for (const [terminal, refused, status, phase] of [
    ["completed", false, "completed", "final_answer"],
    ["cancelled", false, "cancelled", undefined],
    ["cancelled", true, "rejected", undefined],
    ["completed", true, "rejected", "final_answer"],
    ["failed", false, "failed", undefined],
  ]) {
    const { m, items } = mapper();
    m.update({ sessionUpdate: "tool_call", toolCallId: "x", title: "rm -rf build", kind: "execute", status: "pending", rawInput: { command: ["rm", "-rf", "build"] } });
    const a = m.approval({ sessionId: "s", toolCall: { toolCallId: "x" }, options: [{ optionId: "no", name: "No", kind: "reject_once" }] }, false);
    assert.deepEqual(a.params.subject, { kind: "shell", command: "rm -rf build", stages: [{ argv: ["rm", "-rf", "build"] }] });
    if (refused) m.decided("x", false);
    m.update(chunk("agent_message_chunk", "done", "a"));
    m.finish(terminal);
    const last = items().filter((i) => i.itemId === "t1:x").at(-1);
    assert.equal(last.status, status, `${terminal}, refused ${refused}`);
    assert.equal(items().filter((i) => i.itemId === "t1-a").at(-1).phase, phase);
  }
});

test("diff content: one edit as old and new strings, a new file as its content, several as edits", () => {
  const cases = [
    [[{ type: "diff", path: "/p/a.ts", oldText: "x", newText: "y" }], "edit_file", { file_path: "/p/a.ts", old_string: "x", new_string: "y" }],
    [[{ type: "diff", path: "/p/new.ts", newText: "hello\n" }], "write_file", { file_path: "/p/new.ts", content: "hello\n" }],
    [
      [{ type: "diff", path: "/p/a.ts", oldText: "1", newText: "2" }, { type: "diff", path: "/p/b.ts", oldText: null, newText: "3" }],
      "edit_file",
      { file_path: "/p/a.ts", edits: [{ file_path: "/p/a.ts", old_string: "1", new_string: "2" }, { file_path: "/p/b.ts", old_string: "", new_string: "3" }] },
    ],
  ];
  for (const [content, tool, args] of cases) {
    const { m, items } = mapper();
    m.update({ sessionUpdate: "tool_call", toolCallId: "e", title: "Edit", kind: "edit", status: "completed", content });
    const item = items()[0];
    assert.equal(item.tool, tool);
    assert.deepEqual(JSON.parse(item.args), args);
    assert.equal(item.diffs.length, content.length);
  }
});

test("terminal output streams as output deltas, and is restated when the terminal dropped its start", () => {
  const outputs = { term: "a\n" };
  const { m, events, items } = mapper(outputs);
  m.update({ sessionUpdate: "tool_call", toolCallId: "x", title: "make", kind: "execute", status: "in_progress", content: [{ type: "terminal", terminalId: "term" }] });
  assert.equal(items()[0].visibleOutput, "a\n");
  outputs.term = "a\nb\n";
  m.terminalOutput("term");
  assert.deepEqual(events.at(-1), { method: "item/delta", params: { itemId: "t1:x", delta: "b\n", field: "output", turnId: "t1" } });
  outputs.term = "c\n";
  m.terminalOutput("term");
  assert.deepEqual([events.at(-1).method, events.at(-1).params.item.visibleOutput], ["item/updated", "c\n"]);
});

test("stop reasons as turn terminals", () => {
  assert.deepEqual(
    ["end_turn", "cancelled", "max_tokens", "max_turn_requests", "refusal"].map((r) => {
      const o = outcomeOfStop(r, "Codex CLI");
      return [o.terminal, o.error?.kind ?? null, o.error?.retryable ?? null];
    }),
    [["completed", null, null], ["cancelled", null, null], ["failed", "maxTokens", true], ["failed", "maxTurnRequests", true], ["failed", "refusal", false]],
  );
});

test("usage updates become context usage with the pressure the client's meter reads", () => {
  const cases = [
    [150, 200000, "normal"],
    [159999, 200000, "normal"],
    [160000, 200000, "warning"],
    [199999, 200000, "warning"],
    [200000, 200000, "blocked"],
    [250000, 200000, "blocked"],
    [10, 0, "normal"],
  ];
  for (const [used, size, pressure] of cases) {
    const { m, events } = mapper();
    m.update({ sessionUpdate: "usage_update", used, size });
    assert.deepEqual(events, [{ method: "session/contextUsage", params: { usedTokens: used, windowTokens: size, pressure } }], `${used} of ${size}`);
  }
});

test("a prompt's working time leaves out the spans in which the agent waited for the user", () => {
  // [steps as [what, at ms]], the time asked about, the working time
  const cases = [
    [[], 900, 900],
    [[["ask", 100], ["settled", 400]], 1000, 700],
    // two questions open at once count their span once
    [[["ask", 100], ["ask", 200], ["settled", 300], ["settled", 600]], 1000, 500],
    // still waiting when asked
    [[["ask", 300]], 1000, 300],
    // a settlement with nothing open changes nothing
    [[["settled", 200], ["ask", 500], ["settled", 700]], 1000, 800],
  ];
  for (const [steps, now, worked] of cases) {
    const clock = new PromptClock(0);
    for (const [what, at] of steps) clock[what](at);
    assert.equal(clock.workedMs(now), worked, JSON.stringify(steps));
  }
});
