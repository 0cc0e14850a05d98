import { describe, expect, it } from "vitest";
import type { Session } from "../api/types";
import type { ModelEntry } from "../catalog/catalog";
import { emptyFold } from "../fold/fold";
import type { ThreadFold, ThreadItem } from "../fold/types";
import { modelEntry } from "./testing";
import { buildHandoffPrompt, groupModelsByPrice, HANDOFF_MAX_CHARS, isFreeModel, PARTIAL_HISTORY, TRUNCATION_MARK } from "./handoff";

const session: Session = { sessionId: "m1", cwd: "/srv/app", title: "Fix login", mode: "project", createdAt: "2026-01-01T00:00:00.000Z" };

const msg = (itemId: string, kind: string, text: string, extra: Partial<ThreadItem> = {}): ThreadItem => ({
  itemId,
  kind,
  status: "completed",
  revision: 1,
  text,
  ...extra,
});

function foldOf(items: ThreadItem[], patch: Partial<ThreadFold> = {}): ThreadFold {
  return { ...emptyFold(), items: Object.fromEntries(items.map((i) => [i.itemId, i])), order: ["missing", ...items.map((i) => i.itemId)], ...patch };
}

const sections = (text: string) => text.split("\n\n");

describe("buildHandoffPrompt", () => {
  it("seven sections: framing, source, scope, first request, recorded state, activity, next step", () => {
    const fold = foldOf(
      [
        msg("u1", "userMessage", "raw", { displayText: "Please fix login" }),
        msg("a1", "agentMessage", "Looking"),
        msg("x", "agentMessage", "secret draft", { retracted: true }),
        msg("r", "reasoning", "hidden thoughts"),
        { itemId: "t", kind: "toolCall", status: "failed", revision: 1, tool: "bash", args: { cmd: "ls" }, visibleOutput: "denied" },
      ],
      { turns: { t1: { turnId: "t1", terminal: "failed", error: { kind: "k", message: "boom", retryable: false } } } },
    );
    fold.meta = { ...fold.meta, todoList: [{ text: "a", status: "inProgress" }] };
    const text = buildHandoffPrompt(session, { fold, truncated: false });
    const parts = sections(text);
    expect(parts[0]).toMatch(/^Continue the work described below/);
    expect(parts[1]).toBe("Source thread: Fix login\nSource ID: m1\nSame project directory: /srv/app");
    expect(parts[2]).toMatch(/^This extract contains recorded conversation/);
    expect(parts[3]).toBe("Original request (from available history):\nPlease fix login");
    expect(JSON.parse(parts[4].replace(/^Recorded objective and pending tasks:\n/, ""))).toEqual({
      goal: null,
      tasks: [{ text: "a", status: "inProgress" }],
      lastTurn: { terminal: "failed", error: "boom" },
    });
    expect(text).toContain('Recent conversation and tool activity:\nUser: Please fix login\n\nAssistant: Looking\n\nTool bash (failed): {"cmd":"ls"}\ndenied');
    expect(text).not.toContain("secret draft");
    expect(text).not.toContain("hidden thoughts");
    expect(text).not.toContain(PARTIAL_HISTORY);
    expect(parts[parts.length - 1]).toMatch(/^Next: continue the latest unfinished user request/);
  });

  it("a chat names no folder; no turns gives lastTurn null; no request says so", () => {
    const text = buildHandoffPrompt({ ...session, mode: "chat", cwd: null }, { fold: foldOf([msg("a", "agentMessage", "hi")]), truncated: true });
    expect(text).toContain("Source ID: m1\nGeneral chat (no project)");
    expect(text).toContain('"lastTurn": null');
    expect(text).toContain("Original request (from available history):\nNot available");
    expect(text).toContain(`${PARTIAL_HISTORY}\nRecent conversation and tool activity:\nAssistant: hi`);
  });

  it("clips a long message at 6,000 and tool parts at 1,000, each followed by the mark", () => {
    const text = buildHandoffPrompt(session, {
      fold: foldOf([
        msg("a", "agentMessage", "m".repeat(10_000)),
        { itemId: "t", kind: "toolCall", status: "completed", revision: 1, tool: "read", args: "a".repeat(1500), visibleOutput: "o".repeat(1001) },
      ]),
      truncated: false,
    });
    expect(text).toContain(`Assistant: ${"m".repeat(6000)}\n${TRUNCATION_MARK}\n\n`);
    expect(text).toContain(`Tool read (completed): ${"a".repeat(1000)}\n${TRUNCATION_MARK}\n${"o".repeat(1000)}\n${TRUNCATION_MARK}`);
    expect(text).not.toContain("m".repeat(6001));
  });

  it("over the activity budget: the newest entries stay and the history is marked partial", () => {
    const items = Array.from({ length: 12 }, (_, i) => msg(`a${i}`, "agentMessage", `${i}:`.padEnd(5000, "x")));
    const text = buildHandoffPrompt(session, { fold: foldOf(items), truncated: false });
    expect(text).toContain(`${PARTIAL_HISTORY}\nRecent conversation and tool activity:\nAssistant: 7:`);
    expect(text).toContain("Assistant: 11:");
    expect(text).not.toContain("Assistant: 6:");
    expect(text.length).toBeLessThanOrEqual(HANDOFF_MAX_CHARS);
  });
});

const model = (modelId: string, displayLabel: string, cost: ModelEntry["cost"]): ModelEntry => modelEntry(modelId, { displayLabel, cost });
const free = { input: 0, output: 0, cached: 0, currency: null };

describe("models by price", () => {
  it.each([
    [free, true],
    [{ ...free, image: 0 }, true],
    [{ ...free, image: 0.04 }, false],
    [{ ...free, output: 1 }, false],
    [null, false],
  ])("%j free: %s", (cost, expected) => {
    expect(isFreeModel(model("m", "m", cost))).toBe(expected);
  });

  it("free before paid, each by label with numbers in numeric order, ties by id, blank labels by id", () => {
    const paid = { input: 1, output: 2, cached: 0, currency: "USD" };
    const groups = groupModelsByPrice([
      model("p10", "Model 10", paid),
      model("f-b", "Édge", free),
      model("p2", "model 2", paid),
      model("f-a", "edge", free),
      model("zz", "", paid),
    ]);
    expect(groups.map((g) => [g.label, g.models.map((m) => m.modelId)])).toEqual([
      ["Free models", ["f-a", "f-b"]],
      ["Paid models", ["p2", "p10", "zz"]],
    ]);
    expect(groupModelsByPrice([model("p", "P", paid)]).map((g) => g.label)).toEqual(["Paid models"]);
  });
});
