// The files panel with the real controller over a fake client: the lazy tree, search, tabs, the
// viewer of each kind, the Markdown editor's dirty state and saving, and opening externally.

import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Controller } from "../controller/Controller";
import { fileKey } from "../controller/liveEvents";
import { FakeApi, failure, session } from "../controller/testing/fakeApi";
import { memoryPlatform } from "../store/memoryPlatform";
import { ControllerProvider } from "../store/react";
import { TooltipProvider } from "../ui";
import { FilesPanel } from "./FilesPanel";

const ROOT = "/srv/app";
const dir = (path: string) => ({ kind: "dir", path, name: path.split("/").pop()!, size: 0 });
const file = (path: string, size = 10) => ({ kind: "file", path, name: path.split("/").pop()!, size });

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function mount(api: FakeApi) {
  api.on("listSessions", () => [session("t1")]);
  const controller = new Controller(api.client, memoryPlatform());
  controller.start();
  await act(async () => {});
  render(
    <ControllerProvider controller={controller}>
      <TooltipProvider>
        <FilesPanel sessionId="t1" root={ROOT} />
      </TooltipProvider>
    </ControllerProvider>,
  );
  return controller;
}

describe("tree", () => {
  it("lists a folder only once it is expanded, and notes a cut-short listing", async () => {
    const api = new FakeApi().on("listFiles", (_root: string, folder: string) =>
      folder === "" ? { entries: [dir("src"), file("README.md", 2048)], truncated: false } : { entries: [file("src/a.ts")], truncated: true },
    );
    await mount(api);
    await screen.findByText("README.md");
    expect(screen.getByText("2.0 KB")).toBeTruthy();
    expect(api.callsOf("listFiles")).toEqual([[ROOT, ""]]);
    expect(screen.queryByText(/More files here/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /src/ }));
    await screen.findByText("a.ts");
    expect(api.callsOf("listFiles").at(-1)).toEqual([ROOT, "src"]);
    expect(screen.getByText("More files here than the tree lists. Find one by name above.")).toBeTruthy();
    expect(screen.getByRole("treeitem", { name: /src/ }).getAttribute("aria-expanded")).toBe("true");
  });

  it("an empty project says so; a failed listing shows its error and lists again on Try again", async () => {
    let fail = true;
    const api = new FakeApi().on("listFiles", () => {
      if (fail) throw failure("Permission denied", "permissionDenied", 403);
      return { entries: [], truncated: false };
    });
    await mount(api);
    await screen.findByText("Permission denied");
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await screen.findByText("This folder is empty.");
  });
});

describe("search", () => {
  const api = () => new FakeApi().on("listFiles", () => ({ entries: [file("README.md")], truncated: false }));

  it("shows hits with their folder, and Enter opens the first", async () => {
    const controller = await mount(api().on("searchFiles", () => [{ path: "src/lib/util.ts", name: "util.ts" }]));
    const box = await screen.findByRole("searchbox", { name: "Find a file" });
    fireEvent.change(box, { target: { value: "util" } });
    await screen.findByText("src/lib");
    fireEvent.keyDown(box, { key: "Enter" });
    expect(controller.state.filePanels.t1?.active).toBe("src/lib/util.ts");
  });

  it("Enter acts on the query in the field, not on the hits of the one before it", async () => {
    const byQuery: Record<string, { path: string; name: string }[]> = {
      util: [{ path: "src/lib/util.ts", name: "util.ts" }],
      main: [{ path: "src/main.ts", name: "main.ts" }],
    };
    const controller = await mount(api().on("searchFiles", (_root: string, q: string) => byQuery[q] ?? []));
    const box = await screen.findByRole("searchbox", { name: "Find a file" });
    fireEvent.change(box, { target: { value: "util" } });
    await screen.findByText("src/lib");
    fireEvent.change(box, { target: { value: "main" } });
    fireEvent.keyDown(box, { key: "Enter" });
    await waitFor(() => expect(controller.state.filePanels.t1?.active).toBe("src/main.ts"));
    expect(controller.state.filePanels.t1?.tabs).toEqual(["src/main.ts"]);
  });

  it("no hits says so; a failed search shows the error with Try again instead", async () => {
    let fail = false;
    await mount(
      api().on("searchFiles", () => {
        if (fail) throw failure("The server took too long", null, 0);
        return [];
      }),
    );
    const box = await screen.findByRole("searchbox", { name: "Find a file" });
    fireEvent.change(box, { target: { value: "zzz" } });
    await screen.findByText("No files match.");
    fail = true;
    fireEvent.change(box, { target: { value: "zzzz" } });
    await screen.findByText(/Could not search the files: The server took too long/);
    expect(screen.queryByText("No files match.")).toBeNull();
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await screen.findByText("No files match.");
  });
});

const read = (record: Record<string, unknown>) => ({ truncated: false, mtimeMs: 100, size: 10, ...record });

describe("viewer", () => {
  it.each([
    ["text", { kind: "text", path: "a.ts", name: "a.ts", content: "const a = 1\nconst b = 2\n" }, () => expect(document.querySelectorAll("code.file-code .sh__line")).toHaveLength(2)],
    ["image", { kind: "image", path: "p.png", name: "p.png" }, () => expect(screen.getByRole("img", { name: "p.png" }).getAttribute("src")).toContain("/api/files/raw")],
    ["video", { kind: "video", path: "v.mp4", name: "v.mp4" }, () => expect(document.querySelector("video[controls]")).not.toBeNull()],
    ["audio", { kind: "audio", path: "s.mp3", name: "s.mp3" }, () => expect(document.querySelector("audio[controls]")).not.toBeNull()],
    ["pdf", { kind: "pdf", path: "d.pdf", name: "d.pdf" }, () => expect(document.querySelector(`iframe[title="d.pdf"]`)?.getAttribute("src")).toContain("/api/files/raw")],
    [
      "binary",
      { kind: "binary", path: "setup.exe", name: "setup.exe", size: 2516582 },
      () => {
        expect(screen.getByText("setup.exe is a 2.4 MB binary file. Open it in the app your system uses for it.")).toBeTruthy();
        expect(screen.getByRole("button", { name: "Open in the default app" })).toBeTruthy();
      },
    ],
  ])("shows a %s file", async (_kind, record, check) => {
    const api = new FakeApi().on("readFile", () => read(record));
    const controller = await mount(api);
    act(() => void controller.openFile("t1", record.path));
    await waitFor(check);
  });

  it("a missing file has its own title, and Try again reads it again", async () => {
    const api = new FakeApi().on("readFile", () => {
      throw failure("a.md does not exist.", null, 404);
    });
    const controller = await mount(api);
    act(() => void controller.openFile("t1", "a.md"));
    await screen.findByText("This file is not there");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(api.callsOf("readFile")).toHaveLength(2));
  });

  it("asks before handing a program to the system, naming it", async () => {
    const api = new FakeApi().on("readFile", () => read({ kind: "binary", path: "setup.exe", name: "setup.exe" })).on("openFileExternally", () => undefined);
    const controller = await mount(api);
    act(() => void controller.openFile("t1", "setup.exe"));
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(await screen.findByRole("button", { name: "Open in the default app" }));
    expect(confirm.mock.calls[0][0]).toContain("setup.exe");
    expect(api.callsOf("openFileExternally")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Open in the default app" }));
    await waitFor(() => expect(api.callsOf("openFileExternally")).toEqual([[ROOT, "setup.exe"]]));
  });
});

describe("Markdown editor", () => {
  it("an edit makes the file dirty; editing back clears it; Ctrl+S saves; closing a dirty tab asks", async () => {
    const api = new FakeApi()
      .on("readFile", () => read({ kind: "markdown", path: "notes.md", name: "notes.md", content: "# Hi\n" }))
      .on("writeFile", () => ({ mtimeMs: 200 }));
    const controller = await mount(api);
    act(() => void controller.openFile("t1", "notes.md"));
    await screen.findByRole("heading", { name: "Hi" });
    fireEvent.click(screen.getByRole("radio", { name: "Source" }));
    const editor = screen.getByRole("textbox", { name: "Markdown source" });
    fireEvent.change(editor, { target: { value: "# Hi there\n" } });
    expect(screen.getByRole("button", { name: "Save" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "notes.md has unsaved changes. Close" })).toBeTruthy();
    fireEvent.change(editor, { target: { value: "# Hi\n" } });
    expect(screen.queryByRole("button", { name: "Save" })).toBeNull();
    fireEvent.change(editor, { target: { value: "# Saved\n" } });
    fireEvent.keyDown(editor, { key: "s", ctrlKey: true });
    await waitFor(() => expect(api.callsOf("writeFile")).toEqual([[ROOT, "notes.md", "# Saved\n", 100]]));
    await waitFor(() => expect(controller.state.fileDrafts[fileKey(ROOT, "notes.md")]).toBeUndefined());

    fireEvent.change(screen.getByRole("textbox", { name: "Markdown source" }), { target: { value: "unsaved" } });
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    const tabs = screen.getByRole("tablist", { name: "Open files" });
    fireEvent.click(within(tabs).getByRole("button", { name: "notes.md has unsaved changes. Close" }));
    expect(confirm).toHaveBeenCalledWith("Discard your unsaved changes to notes.md?");
    expect(controller.state.filePanels.t1?.tabs).toEqual(["notes.md"]);
  });

  it("after a save the editor shows the saved text until the file is read again, and an edit then starts from the saved version", async () => {
    const api = new FakeApi().on("writeFile", () => ({ mtimeMs: 200 }));
    const reads = api.hold("readFile");
    const controller = await mount(api);
    act(() => void controller.openFile("t1", "notes.md"));
    await waitFor(() => expect(reads).toHaveLength(1));
    await act(async () => reads[0].resolve(read({ kind: "markdown", path: "notes.md", name: "notes.md", content: "old\n" })));
    fireEvent.click(await screen.findByRole("radio", { name: "Source" }));
    const editor = () => screen.getByRole("textbox", { name: "Markdown source" }) as HTMLTextAreaElement;
    fireEvent.change(editor(), { target: { value: "new\n" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(reads).toHaveLength(2));
    // The read after the save is held back: the editor keeps what was saved.
    expect(editor().value).toBe("new\n");
    fireEvent.change(editor(), { target: { value: "new\nmore\n" } });
    expect(controller.state.fileDrafts[fileKey(ROOT, "notes.md")]).toEqual({ content: "new\nmore\n", baseMtimeMs: 200 });
    fireEvent.change(editor(), { target: { value: "new\n" } });
    expect(controller.state.fileDrafts[fileKey(ROOT, "notes.md")]).toBeUndefined();
  });
});
