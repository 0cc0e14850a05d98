import { describe, expect, it } from "vitest";
import type { Session } from "../../api/types";
import { initialUpdateState, type UpdateState } from "../../desktop/updates";
import { emptyFold } from "../../fold/fold";
import { defaultPreferences } from "../../prefs/prefs";
import { emptyThreadState } from "../../store/state";
import { actionEntries, threadEntries } from "./paletteEntries";

const prefs = defaultPreferences("2026-01-01T00:00:00.000Z");

function s(id: string, patch: Partial<Session> = {}): Session {
  return { sessionId: id, cwd: "/w/app", title: id, mode: "project", createdAt: prefs.baseline, live: null, ...patch };
}

describe("palette actions", () => {
  it.each([
    ["project", null, "Group sidebar by status", []],
    ["status", null, "Group sidebar by project", []],
    ["project", { status: "idle" }, "Group sidebar by status", ["Check for updates"]],
    ["project", { status: "ready", update: { version: "2.4.0" } }, "Group sidebar by status", ["Restart to install Varquel 2.4.0", "Check for updates"]],
  ] as const)("grouping by %s with updates %j", (groupBy, updates, grouping, updateEntries) => {
    const entries = actionEntries(groupBy, updates === null ? null : ({ ...initialUpdateState, ...updates } as UpdateState));
    expect(entries.find((e) => e.value.startsWith("Group"))?.content).toBe(grouping);
    expect(entries.slice(11).map((e) => e.content)).toEqual(updateEntries);
  });

  it("the grouping entry switches to the other grouping", () => {
    const chosen: string[] = [];
    const entry = actionEntries("status", null).find((e) => e.value === "Group sidebar by project")!;
    entry.run({ setGroupBy: (g: string) => chosen.push(g) } as never);
    expect(chosen).toEqual(["project"]);
  });
});

describe("palette threads", () => {
  it("newest first, searchable by session id, described by folder or as a general chat", () => {
    const sessions = {
      a: s("a", { activityAt: "2026-02-01T00:00:00.000Z", title: "Fix login" }),
      b: s("b", { activityAt: "2026-03-01T00:00:00.000Z", mode: "image", cwd: "/w/pics" }),
      c: s("c", { activityAt: "2026-01-15T00:00:00.000Z", mode: "chat", cwd: null }),
    };
    const entries = threadEntries({ sessions, threads: {}, prefs });
    expect(entries.map((e) => [e.value, e.place, e.keywords])).toEqual([
      ["b b", "pics", ["pics"]],
      ["Fix login a", "app", ["app"]],
      ["c c", "General chat", ["General chat"]],
    ]);
  });

  it("judges the thread on screen as if it were not, and a loaded fold decides what is pending", () => {
    const sessions = { a: s("a", { activityAt: "2026-02-01T00:00:00.000Z", live: { pendingApprovals: 1 } }) };
    const thread = { ...emptyThreadState(), load: "ready" as const, fold: emptyFold() };
    expect(threadEntries({ sessions, threads: { a: thread }, prefs }).map((e) => e.status)).toEqual(["unread"]);
    expect(threadEntries({ sessions, threads: {}, prefs }).map((e) => e.status)).toEqual(["approval"]);
  });
});
