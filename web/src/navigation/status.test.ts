import { describe, expect, it } from "vitest";
import type { Project, Session } from "../api/types";
import {
  groupByProject,
  groupByStatus,
  sessionStatus,
  settledEntries,
  type SessionStatus,
  type SidebarEntry,
  type StatusContext,
} from "./status";

const BASE = "2026-02-01T00:00:00.000Z";

function s(id: string, patch: Partial<Session> = {}): Session {
  return { sessionId: id, cwd: "/w/a", title: id, mode: "project", createdAt: BASE, activityAt: BASE, live: null, ...patch };
}

const noFold: StatusContext = { fold: null, lastSeen: null, baseline: BASE, active: false };
const fold = (patch: Partial<NonNullable<StatusContext["fold"]>> = {}) => ({
  approvals: {},
  userInputs: {},
  activeTurnId: null,
  ...patch,
});

describe("sessionStatus", () => {
  const later = "2026-02-02T00:00:00.000Z";
  const cases: Array<[string, Partial<Session>, Partial<StatusContext>, SessionStatus]> = [
    ["live approvals without a fold", { live: { pendingApprovals: 2 } }, {}, "approval"],
    ["a loaded fold without approvals wins over live", { live: { pendingApprovals: 2 } }, { fold: fold() }, "idle"],
    ["a fold approval", {}, { fold: fold({ approvals: { a: { approvalId: "a" } } }) }, "approval"],
    ["approval comes before input", { live: { pendingApprovals: 1, pendingInputs: 1 } }, {}, "approval"],
    ["live input", { live: { pendingInputs: 1 } }, {}, "input"],
    ["a fold question", {}, { fold: fold({ userInputs: { q: { userInputId: "q" } } }) }, "input"],
    ["live running", { live: { activeTurnId: "t1" } }, {}, "running"],
    ["an empty live turn id is not running", { live: { activeTurnId: "" } }, {}, "idle"],
    ["a fold turn", {}, { fold: fold({ activeTurnId: "t" }) }, "running"],
    ["a fold without a turn wins over live running", { live: { activeTurnId: "t1" } }, { fold: fold() }, "idle"],
    ["new activity, unseen", { activityAt: later }, {}, "unread"],
    ["new activity after a failure", { activityAt: later, live: { lastTerminal: "failed" } }, {}, "failed"],
    ["on screen is never unread", { activityAt: later }, { active: true }, "idle"],
    ["on screen is never failed", { activityAt: later, live: { lastTerminal: "failed" } }, { active: true }, "idle"],
    ["on screen still needs approval", { live: { pendingApprovals: 1 } }, { active: true }, "approval"],
    ["seen after the failure", { activityAt: later, live: { lastTerminal: "failed" } }, { lastSeen: later }, "idle"],
    ["activity older than the baseline", { activityAt: "2026-01-01T00:00:00.000Z" }, {}, "idle"],
    ["a seen mark older than the baseline counts as the baseline", { activityAt: BASE }, { lastSeen: "2025-01-01T00:00:00.000Z" }, "idle"],
    ["activity after an older seen mark", { activityAt: later }, { lastSeen: BASE }, "unread"],
  ];
  it.each(cases)("%s", (_label, patch, context, expected) => {
    expect(sessionStatus(s("x", patch), { ...noFold, ...context })).toBe(expected);
  });
});

const entry = (id: string, status: SessionStatus, patch: Partial<Session> = {}): SidebarEntry => ({
  session: s(id, patch),
  status,
});
const ids = (entries: SidebarEntry[]) => entries.map((e) => e.session.sessionId);
const at = (day: number) => `2026-02-${String(day).padStart(2, "0")}T00:00:00.000Z`;

describe("groupByProject", () => {
  const projects: Project[] = [
    { cwd: "/w/b", displayName: "b", pinned: false },
    { cwd: "/w/a", displayName: "a", pinned: true },
    { cwd: "/w/empty", displayName: "empty", pinned: false },
  ];

  it("buckets by exact cwd in project order, sorts active and settled, and counts over the whole bucket", () => {
    const entries = [
      entry("old", "idle", { createdAt: at(1) }),
      entry("unsettled", "idle", { createdAt: at(1), unsettledAt: at(9) }),
      entry("new", "approval", { createdAt: at(5) }),
      entry("shelf-old", "idle", { settled: true, settledAt: at(2) }),
      entry("shelf-new", "idle", { settled: true, settledAt: at(7) }),
      entry("shelf-no-time", "idle", { settled: true, settledAt: null, activityAt: at(4) }),
      entry("settled-but-running", "running", { settled: true, settledAt: at(8), createdAt: at(3) }),
      entry("other", "input", { cwd: "/w/b" }),
      entry("stray", "input", { cwd: "/w/a/" }),
      entry("chat", "idle", { cwd: null, mode: "chat" }),
    ];
    const groups = groupByProject(projects, entries);
    expect(groups.map((g) => g.project.cwd)).toEqual(["/w/b", "/w/a", "/w/empty"]);
    const a = groups[1];
    expect(ids(a.entries)).toEqual(["unsettled", "new", "settled-but-running", "old"]);
    expect(ids(a.settled)).toEqual(["shelf-new", "shelf-no-time", "shelf-old"]);
    expect([a.attention, a.running]).toEqual([1, 1]);
    expect(ids(groups[0].entries)).toEqual(["other"]);
    expect(groups[2]).toMatchObject({ entries: [], settled: [], attention: 0, running: 0 });
  });

  it("keeps the handed-in order for equal keys", () => {
    const groups = groupByProject(projects, [entry("first", "idle"), entry("second", "idle"), entry("third", "idle")]);
    expect(ids(groups[1].entries)).toEqual(["first", "second", "third"]);
  });
});

describe("groupByStatus and the shelf", () => {
  it("orders groups and members, drops settled entries and empty groups, and keeps threads of any folder", () => {
    const entries = [
      entry("input-new", "input", { createdAt: at(9) }),
      entry("approval-old", "approval", { createdAt: at(1) }),
      entry("unread", "unread", { createdAt: at(8) }),
      entry("failed", "failed", { createdAt: at(2) }),
      entry("idle", "idle", { cwd: "/not/a/project" }),
      entry("settled", "idle", { settled: true, settledAt: at(3) }),
      entry("settled-later", "unread", { settled: true, settledAt: at(6) }),
    ];
    const groups = groupByStatus(entries);
    expect(groups.map((g) => [g.id, g.label, ids(g.entries)])).toEqual([
      ["attention", "Needs you", ["approval-old", "input-new"]],
      ["review", "Ready for review", ["failed", "unread"]],
      ["idle", "Idle", ["idle"]],
    ]);
    expect(ids(settledEntries(entries))).toEqual(["settled-later", "settled"]);
  });

  it("a settled thread with a question leaves the shelf while it waits", () => {
    const waiting = [entry("t", "input", { settled: true, settledAt: at(3) })];
    expect(settledEntries(waiting)).toEqual([]);
    expect(ids(groupByStatus(waiting)[0].entries)).toEqual(["t"]);
    expect(ids(settledEntries([{ ...waiting[0], status: "idle" }]))).toEqual(["t"]);
  });
});
