// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { MspEvent, Transcript } from "../api/types";
import {
  addEcho,
  dropEcho,
  emptyFold,
  foldEvents,
  foldLoadedTranscript,
  foldTranscript,
  groupTurnBlocks,
  localId,
  makeEcho,
  settleEcho,
} from "./fold";
import type { Echo, ThreadFold } from "./types";

const ev = (method: string, params: Record<string, unknown> = {}, at?: number, seq?: number): MspEvent => {
  const e: MspEvent = { method, params };
  if (at !== undefined) e.at = at;
  if (seq !== undefined) e.seq = seq;
  return e;
};
const item = (fields: Record<string, unknown>, method = "item/started") => ev(method, { item: fields });
const fold = (...events: MspEvent[]) => foldEvents(emptyFold(), events);
const echo = (text: string, fields: Partial<Echo> = {}): Echo => ({
  localId: fields.localId ?? `local-${text}`,
  text,
  turnId: null,
  disposition: "sending",
  createdAt: 0,
  ...fields,
});

describe("item upsert and revisions", () => {
  const cases: Array<[string, MspEvent[], Record<string, unknown>]> = [
    [
      "a new item gets default status and revision",
      [item({ itemId: "a", kind: "agentMessage", text: "hi" })],
      { status: "completed", revision: 1, text: "hi" },
    ],
    [
      "updated rev 3 after completed rev 3 is dropped",
      [
        item({ itemId: "a", kind: "agentMessage", revision: 3, status: "completed", text: "done" }, "item/completed"),
        item({ itemId: "a", kind: "agentMessage", revision: 3, status: "inProgress", text: "partial" }, "item/updated"),
      ],
      { status: "completed", text: "done" },
    ],
    [
      "completed rev 3 after updated rev 3 (inProgress) is accepted",
      [
        item({ itemId: "a", kind: "agentMessage", revision: 3, status: "inProgress", text: "partial" }, "item/updated"),
        item({ itemId: "a", kind: "agentMessage", revision: 3, status: "completed", text: "done" }, "item/completed"),
      ],
      { status: "completed", text: "done" },
    ],
    [
      "revision 2 after revision 3 is dropped",
      [
        item({ itemId: "a", kind: "agentMessage", revision: 3, text: "three" }),
        item({ itemId: "a", kind: "agentMessage", revision: 2, text: "two" }, "item/updated"),
      ],
      { revision: 3, text: "three" },
    ],
    [
      "a newer version without text keeps the streamed text, output, summary and turn",
      [
        item({ itemId: "a", kind: "toolCall", revision: 1, status: "inProgress", text: "t", visibleOutput: "o", summary: ["s"], turnId: "T" }),
        item({ itemId: "a", kind: "toolCall", revision: 2, status: "completed", text: "", summary: [] }, "item/completed"),
      ],
      { revision: 2, status: "completed", text: "t", visibleOutput: "o", summary: ["s"], turnId: "T" },
    ],
    [
      "a newer version with text replaces it",
      [
        item({ itemId: "a", kind: "agentMessage", revision: 1, text: "old" }),
        item({ itemId: "a", kind: "agentMessage", revision: 2, text: "new" }),
      ],
      { text: "new" },
    ],
  ];
  it.each(cases)("%s", (_name, events, expected) => {
    expect(fold(...events).items.a).toMatchObject(expected);
  });

  it("ignores hidden kinds and items without a text id or kind", () => {
    const f = fold(
      item({ itemId: "r", kind: "reminderChild" }),
      item({ itemId: 5, kind: "agentMessage" }),
      item({ itemId: "k" }),
      ev("item/started", {}),
    );
    expect(f.order).toEqual([]);
    expect(f.items).toEqual({});
  });

  it("appends each id to order once, in first-seen order", () => {
    const f = fold(
      item({ itemId: "b", kind: "agentMessage" }),
      item({ itemId: "a", kind: "agentMessage" }),
      item({ itemId: "b", kind: "agentMessage", revision: 2 }),
    );
    expect(f.order).toEqual(["b", "a"]);
  });
});

describe("deltas and placeholders", () => {
  it.each([
    ["text", "agentMessage", { text: "ab" }],
    ["output", "toolCall", { visibleOutput: "ab" }],
    ["summary.1", "reasoning", { summary: ["", "ab"] }],
    ["customField", "agentMessage", { customField: "ab" }],
    ["summaryTitle", "reasoning", { summaryTitle: "ab" }],
  ])("a %s delta before its item makes a %s placeholder", (field, kind, expected) => {
    const f = fold(
      ev("item/delta", { itemId: "x", delta: "a", field }),
      ev("item/delta", { itemId: "x", delta: "b", field }),
    );
    expect(f.items.x).toMatchObject({ kind, status: "inProgress", revision: 0, ...expected });
    expect(f.order).toEqual(["x"]);
  });

  it("a later item/started replaces the placeholder and keeps the collected text", () => {
    const f = fold(
      ev("item/delta", { itemId: "x", delta: "Hello " }),
      ev("item/delta", { itemId: "x", delta: "world" }),
      item({ itemId: "x", kind: "agentMessage", revision: 1, status: "inProgress", text: "", turnId: "T" }),
    );
    expect(f.items.x).toMatchObject({ revision: 1, text: "Hello world", turnId: "T" });
  });

  it("a placeholder accepts even a lower revision", () => {
    const f = fold(ev("item/delta", { itemId: "x", delta: "a" }), item({ itemId: "x", kind: "agentMessage", revision: 0, text: "z" }));
    expect(f.items.x.text).toBe("z");
  });

  it("a delta after the item completed is ignored", () => {
    const f = fold(item({ itemId: "x", kind: "agentMessage", text: "done" }), ev("item/delta", { itemId: "x", delta: "more" }));
    expect(f.items.x.text).toBe("done");
  });

  it("summary.2 on an item without a summary pads with empty texts", () => {
    const f = fold(
      item({ itemId: "r", kind: "reasoning", status: "inProgress" }),
      ev("item/delta", { itemId: "r", delta: "think", field: "summary.2" }),
    );
    expect(f.items.r.summary).toEqual(["", "", "think"]);
  });

  it("summary.999 is the last entry a delta writes; beyond it (which would pad without bound) nothing is appended", () => {
    const f = fold(
      item({ itemId: "r", kind: "reasoning", status: "inProgress" }),
      ev("item/delta", { itemId: "r", delta: "last", field: "summary.999" }),
      ev("item/delta", { itemId: "r", delta: "zz", field: "summary.1000" }),
      ev("item/delta", { itemId: "r", delta: "zz", field: "summary.99999999999999999999" }),
    );
    expect(f.items.r.summary).toHaveLength(1000);
    expect(f.items.r.summary?.[999]).toBe("last");
  });

  it.each(["summary.", "summary.x", "summary.-1", "summary"])("field %j appends nothing", (field) => {
    const f = fold(
      item({ itemId: "r", kind: "reasoning", status: "inProgress", summary: ["a"] }),
      ev("item/delta", { itemId: "r", delta: "zz", field }),
    );
    expect(f.items.r.summary).toEqual(["a"]);
  });

  it("ignores deltas without an item id or text", () => {
    const f = fold(ev("item/delta", { itemId: "", delta: "a" }), ev("item/delta", { itemId: "x", delta: "" }), ev("item/delta", { itemId: "x" }));
    expect(f.order).toEqual([]);
  });
});

describe("streaming rate", () => {
  const start = item({ itemId: "m", kind: "agentMessage", status: "inProgress", turnId: "T" });
  it.each([
    [2000, { chars: 5, startAt: 1000, lastAt: 3000 }],
    [2001, { chars: 3, startAt: 3001, lastAt: 3001 }],
  ])("two deltas %i ms apart", (gap, stream) => {
    const f = fold(
      start,
      ev("item/delta", { itemId: "m", delta: "ab" }, 1000),
      ev("item/delta", { itemId: "m", delta: "cde" }, 1000 + gap),
    );
    expect(f.turns.T.stream).toEqual(stream);
  });

  it("counts characters, not code units, and takes the event's turn first", () => {
    const f = fold(start, ev("item/delta", { itemId: "m", delta: "😀é", turnId: "U" }, 5));
    expect(f.turns.U.stream).toEqual({ chars: 2, startAt: 5, lastAt: 5 });
    expect(f.turns.T).toBeUndefined();
  });

  it.each([
    ["no time", ev("item/delta", { itemId: "m", delta: "a" })],
    ["output field", ev("item/delta", { itemId: "m", delta: "a", field: "output" }, 5)],
  ])("is skipped with %s", (_n, delta) => {
    expect(fold(start, delta).turns.T).toBeUndefined();
  });
});

describe("turns", () => {
  it("turn/started sets active and startedAt once; a terminal turn does not become active", () => {
    let f = fold(ev("turn/started", { turnId: "T" }, 10), ev("turn/started", { turnId: "T" }, 20));
    expect(f.turns.T).toEqual({ turnId: "T", startedAt: 10 });
    expect(f.activeTurnId).toBe("T");
    f = fold(ev("turn/completed", { turnId: "U" }, 5), ev("turn/started", { turnId: "U" }, 6));
    expect(f.activeTurnId).toBeNull();
    expect(f.turns.U.startedAt).toBe(6);
  });

  it("turn/started reopens a closed fold and starts the queued echo of that turn", () => {
    const base = addEcho({ ...emptyFold(), closed: true }, echo("hi", { turnId: "T", disposition: "queued" }));
    const f = foldEvents(base, [ev("turn/started", { turnId: "T" })]);
    expect(f.closed).toBe(false);
    expect(f.echoes[0].disposition).toBe("started");
    expect(base.echoes[0].disposition).toBe("queued");
  });

  it("turn/completed records the outcome, clears the retry and removes the turn's echo", () => {
    const base = addEcho(emptyFold(), echo("hi", { turnId: "T" }));
    const f = foldEvents(base, [
      ev("turn/started", { turnId: "T" }, 100),
      ev("turn/retryScheduled", { turnId: "T", attempt: 2 }),
      ev("turn/completed", { turnId: "T", durationMs: 900, timeToFirstTokenMs: 120, error: { message: "boom", retryable: "yes" } }, 1000),
    ]);
    expect(f.turns.T).toEqual({
      turnId: "T",
      startedAt: 100,
      terminal: "completed",
      durationMs: 900,
      firstTokenMs: 120,
      completedAt: 1000,
      error: { kind: "error", message: "boom", retryable: false },
    });
    expect(f.activeTurnId).toBeNull();
    expect(f.echoes).toEqual([]);
  });

  it("turn/completed keeps earlier values it does not carry and drops an earlier error", () => {
    const f = fold(
      ev("turn/completed", { turnId: "T", terminal: "failed", durationMs: 5, error: { kind: "x", message: "m", retryable: true } }, 1),
      ev("turn/completed", { turnId: "T" }),
    );
    expect(f.turns.T).toEqual({ turnId: "T", terminal: "completed", durationMs: 5, completedAt: 1 });
  });

  it("completing another turn leaves the active one", () => {
    const f = fold(ev("turn/started", { turnId: "A" }), ev("turn/completed", { turnId: "B" }));
    expect(f.activeTurnId).toBe("A");
  });

  it("retry defaults, retraction and unqueueing", () => {
    const base = addEcho(emptyFold(), echo("q", { turnId: "Q", disposition: "queued" }));
    const f = foldEvents(base, [
      ev("turn/retryScheduled", { turnId: "R" }),
      ev("turn/retracted", { turnId: "X" }),
      ev("turn/unqueued", { turnId: "Q" }),
      ev("turn/started", {}),
      ev("turn/completed", { turnId: "" }),
    ]);
    expect(f.turns.R.retry).toEqual({ attempt: 1, maxAttempts: 1, nextAttempt: 2, reason: "", retryDelayMs: 0 });
    expect(f.turns.X).toEqual({ turnId: "X", retracted: true });
    expect(f.turns.Q).toEqual({ turnId: "Q", terminal: "unqueued" });
    expect(f.echoes).toEqual([]);
    expect(Object.keys(f.turns).sort()).toEqual(["Q", "R", "X"]);
  });
});

describe("approvals and user inputs", () => {
  it("an update keeps the fields it does not carry; resolving moves it to resolved", () => {
    let f = fold(
      ev("approval/requested", { approvalId: "a1", subject: "rm -rf", currentRequirementId: "r1" }),
      ev("approval/updated", { approvalId: "a1", currentRequirementId: "r2" }),
    );
    expect(f.approvals.a1).toEqual({ approvalId: "a1", subject: "rm -rf", currentRequirementId: "r2" });
    f = foldEvents(f, [ev("approval/resolved", { approvalId: "a1" }), ev("approval/requested", { approvalId: "a1" })]);
    expect(f.approvals).toEqual({});
    expect(f.resolved.a1).toEqual({ decision: "resolved", resolvedBy: "user" });
  });

  it("user inputs: requested as sent, settled with defaults, late requests ignored", () => {
    const f = fold(
      ev("userInput/requested", { userInputId: "u1", questions: [{ q: 1 }] }),
      ev("userInput/requested", { userInputId: "u2" }),
      ev("userInput/settled", { userInputId: "u1", answers: "not a list" }),
      ev("userInput/requested", { userInputId: "u1" }),
      ev("userInput/settled", { userInputId: "u2", outcome: "cancelled", answers: ["x"] }),
      ev("userInput/requested", { userInputId: "" }),
    );
    expect(f.userInputs).toEqual({});
    expect(f.settled).toEqual({ u1: { outcome: "answered", answers: [] }, u2: { outcome: "cancelled", answers: ["x"] } });
  });
});

describe("session meta", () => {
  const cases: Array<[string, MspEvent[], Record<string, unknown>]> = [
    ["todo list", [ev("session/todoListChanged", { items: [{ t: 1 }] })], { todoList: [{ t: 1 }] }],
    ["todo list that is not a list", [ev("session/todoListChanged", { items: 3 })], { todoList: [] }],
    ["branch", [ev("session/branchChanged", { branch: "main" }), ev("session/branchChanged", {})], { branch: null }],
    ["context usage defaults", [ev("session/contextUsage", {})], { contextUsage: { usedTokens: 0, pressure: "normal" } }],
    [
      "context usage",
      [ev("session/contextUsage", { usedTokens: 5, windowTokens: 10, pressure: "high" })],
      { contextUsage: { usedTokens: 5, windowTokens: 10, pressure: "high" } },
    ],
    ["model kept on empty id", [ev("session/modelChanged", { modelId: "m1" }), ev("session/modelChanged", { modelId: "" })], { modelId: "m1" }],
    [
      "approval mode only when valid",
      [ev("session/approvalModeChanged", { mode: "allowAll" }), ev("session/approvalModeChanged", { mode: "yolo" })],
      { approvalMode: "allowAll" },
    ],
    [
      "session/started",
      [ev("session/started", { session: { modelId: "m2", approvalMode: { mode: "denyUnmatched" } } })],
      { modelId: "m2", approvalMode: "denyUnmatched" },
    ],
    [
      "token totals",
      [ev("session/tokenUsage", { cumulative: { promptTokens: 3, totalTokens: 7 } })],
      { tokenTotals: { promptTokens: 3, outputTokens: 0, totalTokens: 7 } },
    ],
  ];
  it.each(cases)("%s", (_n, events, expected) => {
    expect(fold(...events).meta).toMatchObject(expected);
  });

  it("session/closed closes and clears the active turn; session/started reopens", () => {
    let f = fold(ev("turn/started", { turnId: "T" }), ev("session/closed"));
    expect(f).toMatchObject({ closed: true, activeTurnId: null });
    f = foldEvents(f, [ev("session/started", {})]);
    expect(f.closed).toBe(false);
  });
});

describe("model calls", () => {
  it("keys calls by turn and count without a view cursor", () => {
    const f = fold(
      ev("session/tokenUsage", { turnId: "T", usage: { inputTokens: 100, outputTokens: 20, cachedTokens: 50 } }),
      ev("session/tokenUsage", { turnId: "T", promptTokens: 10, totalTokens: 15, modelId: "m", durationMs: 42 }),
      ev("session/tokenUsage", { totalTokens: 3, promptTokens: 9 }),
    );
    expect(Object.keys(f.meta.calls)).toEqual(["T:0", "T:1", "turn:2"]);
    expect(f.meta.calls["T:0"]).toEqual({
      turnId: "T",
      modelId: null,
      promptTokens: 100,
      outputTokens: 20,
      inputTokens: 100,
      cachedTokens: 50,
      cacheReadTokens: 0,
      cacheWriteTokens: 0,
      reasoningTokens: 0,
      durationMs: null,
    });
    expect(f.meta.calls["T:1"]).toMatchObject({ promptTokens: 10, outputTokens: 5, modelId: "m", durationMs: 42 });
    expect(f.meta.calls["turn:2"].outputTokens).toBe(0);
  });

  it("a repeated view cursor replaces its call; counting continues across batches", () => {
    let f = fold(
      ev("session/tokenUsage", { turnId: "T", viewCursor: "c", usage: { outputTokens: 1 } }),
      ev("session/tokenUsage", { turnId: "T", viewCursor: "c", usage: { outputTokens: 2 } }),
    );
    expect(Object.keys(f.meta.calls)).toEqual(["c"]);
    expect(f.meta.calls.c.outputTokens).toBe(2);
    f = foldEvents(f, [ev("session/tokenUsage", { turnId: "T" })]);
    expect(Object.keys(f.meta.calls)).toEqual(["c", "T:1"]);
  });
});

describe("goal timing", () => {
  const goal = (objective: string | undefined, status = "active") => ({ goal: { objective, status } });

  it("active, paused, active gives one closed pause", () => {
    const f = fold(
      ev("session/goalChanged", goal("ship"), 100),
      ev("session/goalChanged", goal("ship", "paused"), 200),
      ev("session/goalChanged", goal("ship", "active"), 300),
    );
    expect(f.meta).toMatchObject({ goalSince: 100, goalStatusAt: 300, goalPauses: [{ from: 200, to: 300 }], goalSeen: true });
    expect(f.meta.goal).toEqual({ objective: "ship", status: "active", percentComplete: 0 });
  });

  it("a new objective resets the start and the pauses", () => {
    const f = fold(
      ev("session/goalChanged", goal("a"), 1),
      ev("session/goalChanged", goal("a", "paused"), 2),
      ev("session/goalChanged", goal("b"), 3),
    );
    expect(f.meta).toMatchObject({ goalSince: 3, goalStatusAt: 3, goalPauses: [] });
  });

  it("a change between two non-active statuses touches no pause", () => {
    const f = fold(
      ev("session/goalChanged", goal("a"), 1),
      ev("session/goalChanged", goal("a", "paused"), 2),
      ev("session/goalChanged", goal("a", "blocked"), 3),
    );
    expect(f.meta.goalPauses).toEqual([{ from: 2, to: null }]);
    expect(f.meta.goalStatusAt).toBe(3);
  });

  it("a goal without objective is ignored; a null goal clears", () => {
    let f = fold(ev("session/goalChanged", goal("a"), 1), ev("session/goalChanged", goal(""), 2));
    expect(f.meta.goal?.objective).toBe("a");
    f = foldEvents(f, [ev("session/goalChanged", { goal: null }, 3)]);
    expect(f.meta).toMatchObject({ goal: null, goalSince: null, goalStatusAt: null, goalPauses: [] });
  });
});

describe("echo matching", () => {
  const user = (fields: Record<string, unknown>) => item({ itemId: "u", kind: "userMessage", ...fields });

  it("matches across collapsed white space", () => {
    const base = addEcho(emptyFold(), echo("fix  the\nbug"));
    expect(foldEvents(base, [user({ text: "fix the bug" })]).echoes).toEqual([]);
  });

  it("with two echoes of one text, the one with the item's turn goes first", () => {
    const base = addEcho(addEcho(emptyFold(), echo("hi", { localId: "1", turnId: "A" })), echo("hi", { localId: "2", turnId: "B" }));
    expect(foldEvents(base, [user({ text: "hi", turnId: "B" })]).echoes.map((e) => e.localId)).toEqual(["1"]);
    expect(foldEvents(base, [user({ text: "hi", commandId: "B" })]).echoes.map((e) => e.localId)).toEqual(["1"]);
    expect(foldEvents(base, [user({ text: "hi", turnId: "C" })]).echoes.map((e) => e.localId)).toEqual(["2"]);
  });

  it("matches the display text too and leaves unrelated echoes", () => {
    const base = addEcho(addEcho(emptyFold(), echo("other")), echo("/skill run"));
    const f = foldEvents(base, [user({ text: "long expanded prompt", displayText: "/skill  run" })]);
    expect(f.echoes.map((e) => e.text)).toEqual(["other"]);
  });

  it("a rejected version does not match", () => {
    const base = addEcho(emptyFold(), echo("hi"));
    const f = foldEvents(base, [
      user({ text: "x", revision: 3 }),
      item({ itemId: "u", kind: "userMessage", text: "hi", revision: 1 }, "item/updated"),
    ]);
    expect(f.echoes).toHaveLength(1);
  });
});

describe("settleEcho, addEcho, dropEcho", () => {
  const withUser = fold(item({ itemId: "u", kind: "userMessage", text: "hello there", turnId: "T" }));
  const base = addEcho(withUser, echo("hello  there", { localId: "L" }));

  it.each([
    ["arrived copy removes the echo", "T", "started", []],
    ["arrived via a steered reply", "T", "steered", []],
    ["a queued reply keeps it", "T", "queued", [{ turnId: "T", disposition: "queued" }]],
    ["another turn keeps it", "U", "started", [{ turnId: "U", disposition: "started" }]],
    ["no turn keeps it", null, "started", [{ turnId: null, disposition: "started" }]],
  ] as const)("%s", (_n, turnId, disposition, expected) => {
    expect(settleEcho(base, "L", turnId, disposition).echoes).toMatchObject(expected);
  });

  it("returns the same fold when the echo is gone", () => {
    expect(settleEcho(base, "missing", "T", "started")).toBe(base);
    expect(dropEcho(base, "missing")).toBe(base);
    expect(dropEcho(base, "L").echoes).toEqual([]);
  });

  it("makes page-unique local ids with previews only when given", () => {
    const a = localId(36);
    const b = localId(36);
    expect(a).toMatch(/^local-10-\d+$/);
    expect(a).not.toBe(b);
    expect(makeEcho("t", 1).attachments).toBeUndefined();
    expect(makeEcho("t", 1, [{ name: "a", mediaType: "image/png", kind: "image", url: "u" }]).attachments).toHaveLength(1);
  });
});

describe("copy-on-write identity", () => {
  const populated: ThreadFold = fold(
    item({ itemId: "a", kind: "agentMessage", text: "x" }),
    ev("approval/requested", { approvalId: "p" }),
    ev("userInput/requested", { userInputId: "q" }),
    ev("session/tokenUsage", { turnId: "T" }),
  );

  const families: Array<[string, MspEvent, Array<keyof ThreadFold>, Array<keyof ThreadFold>]> = [
    ["item", ev("item/delta", { itemId: "zz", delta: "d" }), ["items", "turns", "order"], ["approvals", "resolved", "userInputs", "settled", "echoes"]],
    ["turn", ev("turn/retracted", { turnId: "T" }), ["items", "turns"], ["order", "approvals", "userInputs", "echoes"]],
    ["approval", ev("approval/resolved", { approvalId: "p" }), ["approvals", "resolved"], ["items", "turns", "order", "userInputs", "settled"]],
    ["userInput", ev("userInput/settled", { userInputId: "q" }), ["userInputs", "settled"], ["items", "turns", "approvals", "resolved"]],
    ["session", ev("session/branchChanged", { branch: "b" }), [], ["items", "turns", "order", "approvals", "resolved", "userInputs", "settled", "echoes"]],
    ["unknown", ev("skill/changed", {}), [], ["items", "turns", "approvals", "userInputs"]],
  ];
  it.each(families)("a %s event copies only its maps", (_n, event, copied, shared) => {
    const next = foldEvents(populated, [event]);
    expect(next).not.toBe(populated);
    expect(next.meta).not.toBe(populated.meta);
    for (const key of copied) expect(next[key], key).not.toBe(populated[key]);
    for (const key of shared) expect(next[key], key).toBe(populated[key]);
    expect(next.meta.calls).toBe(populated.meta.calls);
  });

  it("records inside the maps are never changed in place; untouched records stay shared", () => {
    // (a JSON copy: the growing maps are versioned records, which structured cloning refuses)
    const before = JSON.parse(JSON.stringify(populated));
    const next = foldEvents(populated, [
      item({ itemId: "b", kind: "agentMessage" }),
      item({ itemId: "a", kind: "agentMessage", text: "y", revision: 5 }),
      ev("session/tokenUsage", { turnId: "T" }),
    ]);
    expect(populated).toEqual(before);
    expect(next.items.a.text).toBe("y");
    expect(next.meta.calls).not.toBe(populated.meta.calls);
    const again = foldEvents(next, [item({ itemId: "c", kind: "agentMessage" })]);
    expect(again.items.a).toBe(next.items.a);
  });

  it("no events give the same fold", () => {
    expect(foldEvents(populated, [])).toBe(populated);
  });
});

describe("foldTranscript", () => {
  const running: MspEvent[] = [
    ev("turn/started", { turnId: "T" }),
    ev("approval/requested", { approvalId: "stale" }),
    ev("approval/requested", { approvalId: "done" }),
    ev("approval/resolved", { approvalId: "done", decision: "allow" }),
    ev("session/closed"),
  ];

  it("takes pending requests from the transcript, keeps resolutions and the previous echoes", () => {
    const previous = addEcho(emptyFold(), echo("in flight"));
    const f = foldTranscript(
      {
        events: running,
        pending: { approvals: [{ approvalId: "live", subject: "s" }, { nope: 1 }], userInputs: [{ userInputId: "u" }] },
      },
      previous,
    );
    expect(Object.keys(f.approvals)).toEqual(["live"]);
    expect(Object.keys(f.userInputs)).toEqual(["u"]);
    expect(f.resolved.done.decision).toBe("allow");
    expect(f.echoes).toBe(previous.echoes);
    expect(f.closed).toBe(false);
  });

  it.each([
    ["msp with a null active turn", { activeTurnId: null }, null],
    ["msp with an active turn", { activeTurnId: "S" }, "S"],
    ["no msp", undefined, "T"],
  ])("%s", (_n, msp, active) => {
    const events = [ev("turn/started", { turnId: "T" })];
    const t: Transcript = msp === undefined ? { events } : { events, msp };
    expect(foldTranscript(t).activeTurnId).toBe(active);
  });

  it("fills missing meta from the agent state and the session", () => {
    const f = foldTranscript({
      events: [],
      msp: { contextUsage: { usedTokens: 7, windowTokens: 100 }, tokenUsage: { totalTokens: 9 }, approvalMode: "allowAll" },
      session: { sessionId: "s", cwd: null, title: null, mode: "chat", createdAt: "", modelId: "from-session" },
    });
    expect(f.meta).toMatchObject({
      contextUsage: { usedTokens: 7, windowTokens: 100, pressure: "normal" },
      tokenTotals: { promptTokens: 0, outputTokens: 0, totalTokens: 9 },
      modelId: "from-session",
      approvalMode: "allowAll",
    });
    const folded = foldTranscript({
      events: [ev("session/modelChanged", { modelId: "folded" })],
      msp: { modelId: "msp", contextUsage: { usedTokens: "7" }, approvalMode: "bad" },
    });
    expect(folded.meta).toMatchObject({ modelId: "folded", contextUsage: null, tokenTotals: null, approvalMode: null });
  });

  it("skips buffered events the transcript already holds, by sequence number", () => {
    const transcript: Transcript = {
      events: [ev("item/delta", { itemId: "m", delta: "ab" }, 1, 1), ev("item/delta", { itemId: "m", delta: "cd" }, 2, 2)],
      lastSeq: 2,
    };
    const buffered = [
      ev("item/delta", { itemId: "m", delta: "cd" }, 2, 2),
      ev("item/delta", { itemId: "m", delta: "ef" }, 3, 3),
      ev("item/delta", { itemId: "m", delta: "!" }, 4),
    ];
    expect(foldLoadedTranscript(transcript, null, buffered).items.m.text).toBe("abcdef!");
    const { lastSeq: _dropped, ...withoutSeq } = transcript;
    expect(foldLoadedTranscript(withoutSeq, null, buffered).items.m.text).toBe("abcdcdef!");
  });
});

describe("groupTurnBlocks", () => {
  const msg = (itemId: string, kind: string, fields: Record<string, unknown> = {}) =>
    item({ itemId, kind, text: `${itemId} text`, ...fields });

  it("groups by turn, picks the prompt, images and the final answer", () => {
    const f = fold(
      msg("u1", "userMessage", { turnId: "T" }),
      msg("a1", "agentMessage", { turnId: "T", phase: "final_answer" }),
      msg("t1", "toolCall", { turnId: "T" }),
      msg("s1", "userMessage", { turnId: "T", steered: true }),
      msg("g1", "generatedImage", { turnId: "T" }),
      msg("loose", "compaction"),
      msg("h", "reminderChild", { turnId: "T" }),
      msg("r", "userMessage", { turnId: "R", retracted: true }),
      ev("turn/completed", { turnId: "T" }, 9),
    );
    const blocks = groupTurnBlocks(f);
    expect(blocks.map((b) => b.key)).toEqual(["turn:T", "item:loose"]);
    const [t] = blocks;
    expect(t.prompt?.itemId).toBe("u1");
    expect(t.final?.itemId).toBe("a1");
    expect(t.entries.map((e) => e.itemId)).toEqual(["t1", "s1"]);
    expect(t.images.map((e) => e.itemId)).toEqual(["g1"]);
    expect(t.info?.terminal).toBe("completed");
    expect(t.running).toBe(false);
  });

  it("a finished turn ending in a tool call without a final answer has no final", () => {
    const f = fold(msg("a", "agentMessage", { turnId: "T" }), msg("t", "toolCall", { turnId: "T" }));
    expect(groupTurnBlocks(f)[0].final).toBeNull();
  });

  it("the last agent message is final when none is marked; blank text is never final", () => {
    let f = fold(msg("t", "toolCall", { turnId: "T" }), msg("a", "agentMessage", { turnId: "T" }));
    expect(groupTurnBlocks(f)[0].final?.itemId).toBe("a");
    f = fold(msg("a", "agentMessage", { turnId: "T", text: "  " }));
    expect(groupTurnBlocks(f)[0].final).toBeNull();
  });

  it("a running turn never has a final", () => {
    const f = fold(ev("turn/started", { turnId: "T" }), msg("a", "agentMessage", { turnId: "T", phase: "final_answer" }));
    const [b] = groupTurnBlocks(f);
    expect(b.running).toBe(true);
    expect(b.final).toBeNull();
    expect(b.entries).toHaveLength(1);
  });
});
