// The files panel's operations against a fake client: tabs and the marked line, drafts kept per
// project across reloads and threads, saving with the conflict check and its overwrite.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { memoryPlatform, type MemoryPlatform } from "../store/memoryPlatform";
import { Controller } from "./Controller";
import { draftOf, panelOf } from "./files";
import { fileKey } from "./liveEvents";
import { FakeApi, failure, session, settle } from "./testing/fakeApi";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const ROOT = "/srv/app";
const key = (path: string) => fileKey(ROOT, path);

async function started(api = new FakeApi(), platform: MemoryPlatform = memoryPlatform()) {
  api.on("listSessions", () => [session("t1"), session("t2"), session("c1", { mode: "chat", cwd: null as unknown as string })]);
  const controller = new Controller(api.client, platform);
  const stop = controller.start();
  await settle();
  return { controller, api, platform, stop };
}

describe("tabs", () => {
  it("opens a file once, marks the linked line, and activating clears the mark", async () => {
    const { controller } = await started();
    expect(controller.openFile("t1", "src/a.ts:12")).toBe(true);
    expect(controller.openFile("t1", "/srv/app/src/a.ts")).toBe(true);
    expect(panelOf(controller.state, "t1")).toEqual({ tabs: ["src/a.ts"], active: "src/a.ts", tree: false, line: null });
    controller.openFile("t1", "README.md#L3-L5");
    expect(panelOf(controller.state, "t1").line).toEqual({ start: 3, end: 5 });
    expect(controller.state.prefs.filesOpen).toBe(true);
    controller.activateFile("t1", "src/a.ts");
    expect(panelOf(controller.state, "t1")).toMatchObject({ active: "src/a.ts", line: null });
  });

  it("refuses targets outside the project, the root itself and threads without a folder", async () => {
    const { controller } = await started();
    expect(controller.openFile("t1", "/etc/passwd")).toBe(false);
    expect(controller.openFile("t1", "/srv/app")).toBe(false);
    expect(controller.openFile("t1", "https://example.com/a.md")).toBe(false);
    expect(controller.openFile("c1", "a.md")).toBe(false);
    expect(controller.state.filePanels).toEqual({});
  });

  it.each([
    ["the active middle tab activates the one before", ["a", "b", "c"], "b", "b", { active: "a", tree: false }],
    ["the active first tab activates the new first", ["a", "b", "c"], "a", "a", { active: "b", tree: false }],
    ["the last tab shows the tree", ["a"], "a", "a", { active: null, tree: true }],
    ["an inactive tab leaves the active file and its mark", ["a", "b"], "b", "a", { active: "b", tree: false, line: { start: 2, end: 2 } }],
  ])("closing %s", async (_name, tabs, active, close, expected) => {
    const { controller } = await started();
    for (const t of tabs) controller.openFile("t1", `${t}.md`);
    controller.openFile("t1", `${active}.md:2`);
    controller.closeFile("t1", `${close}.md`);
    const p = panelOf(controller.state, "t1");
    expect({ ...p, active: p.active?.replace(".md", "") ?? null }).toMatchObject(expected);
  });

  it("keeps the tree shown while no file is active, and clamps the width", async () => {
    const { controller } = await started();
    controller.showFileTree("t1", false);
    expect(panelOf(controller.state, "t1").tree).toBe(true);
    controller.setFilesWidth(100);
    expect(controller.state.prefs.filesWidth).toBe(320);
    controller.setFilesWidth(1300.6);
    expect(controller.state.prefs.filesWidth).toBe(1200);
  });
});

describe("drafts", () => {
  it("the first edit fixes the base time; drafts are kept in storage and come back after a reload", async () => {
    const platform = memoryPlatform();
    const first = await started(new FakeApi(), platform);
    first.controller.setFileDraft(ROOT, "a.md", "one", 100);
    first.controller.setFileDraft(ROOT, "a.md", "two", 200);
    expect(draftOf(first.controller.state, key("a.md"))).toEqual({ content: "two", baseMtimeMs: 100 });
    first.stop();
    const again = await started(new FakeApi(), platform);
    expect(draftOf(again.controller.state, key("a.md"))).toEqual({ content: "two", baseMtimeMs: 100 });
    again.controller.setFileDraft(ROOT, "a.md", null);
    expect(platform.storedFileDrafts).toEqual({});
  });

  it("closing a tab (after the discard was confirmed) drops the draft, also while another thread of the project shows the file", async () => {
    const { controller, platform } = await started();
    controller.openFile("t1", "a.md");
    controller.openFile("t2", "a.md");
    controller.setFileDraft(ROOT, "a.md", "edit", 1);
    controller.closeFile("t1", "a.md");
    expect(draftOf(controller.state, key("a.md"))).toBeNull();
    expect(platform.storedFileDrafts).toEqual({});
    expect(panelOf(controller.state, "t2").tabs).toEqual(["a.md"]);
  });
});

describe("saving", () => {
  it("sends the draft with its base, drops it, and bumps the version; typing during the save keeps a newer draft", async () => {
    const api = new FakeApi();
    const held = api.hold<{ mtimeMs: number }>("writeFile");
    const { controller } = await started(api);
    controller.setFileDraft(ROOT, "a.md", "saved text", 100);
    const saving = controller.saveFile(ROOT, "a.md");
    await settle();
    expect(held[0].args).toEqual([ROOT, "a.md", "saved text", 100]);
    expect(await controller.saveFile(ROOT, "a.md")).toBeNull(); // busy: no second request
    controller.setFileDraft(ROOT, "a.md", "typed on");
    held[0].resolve({ mtimeMs: 300 });
    expect(await saving).toBe(300);
    expect(draftOf(controller.state, key("a.md"))).toEqual({ content: "typed on", baseMtimeMs: 300 });
    expect(controller.state.fileVersions[key("a.md")]).toBe(1);
    expect(controller.state.busy[`save:${key("a.md")}`]).toBeUndefined();
  });

  it("a conflict keeps the draft and offers Overwrite, which saves without a base", async () => {
    const api = new FakeApi().on("writeFile", (_r, _p, _c, base) => {
      if (base !== null) throw failure("a.md changed on disk since you opened it.", "fileChanged");
      return { mtimeMs: 500 };
    });
    const { controller } = await started(api);
    controller.setFileDraft(ROOT, "a.md", "mine", 100);
    expect(await controller.saveFile(ROOT, "a.md")).toBeNull();
    const toast = controller.state.toasts.at(-1)!;
    expect(toast).toMatchObject({ tone: "error", title: "This file changed on disk" });
    expect(draftOf(controller.state, key("a.md"))?.content).toBe("mine");
    toast.action!.run();
    await settle();
    expect(api.callsOf("writeFile").at(-1)).toEqual([ROOT, "a.md", "mine", null]);
    expect(draftOf(controller.state, key("a.md"))).toBeNull();
  });

  it("any other failure tells its message and keeps the draft", async () => {
    const api = new FakeApi().on("writeFile", () => {
      throw failure("Disk full", "saveFailed", 500);
    });
    const { controller } = await started(api);
    controller.setFileDraft(ROOT, "a.md", "mine", 100);
    await controller.saveFile(ROOT, "a.md");
    expect(controller.state.toasts.at(-1)).toMatchObject({ title: "Could not save the file", detail: "Disk full" });
    expect(draftOf(controller.state, key("a.md"))).not.toBeNull();
  });
});
