// The add-project dialog's steps against the real controller over a fake client.

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Project } from "../../api/types";
import { Controller } from "../../controller/Controller";
import { FakeApi, failure, settle } from "../../controller/testing/fakeApi";
import { memoryPlatform } from "../../store/memoryPlatform";
import { ControllerProvider } from "../../store/react";
import { TooltipProvider } from "../../ui/Tooltip";
import { AddProjectDialog } from "./AddProjectDialog";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const folders: Record<string, string[]> = {
  "/home/u/work/": ["app", "lib", ".git"],
  "/home/u/work/lib/": [],
};

async function open(projects: Project[] = [{ cwd: "/home/u/work/app", displayName: "app", pinned: false }]) {
  const api = new FakeApi();
  api
    .on("listProjects", () => projects)
    .on("listSessions", () => [])
    .on("listDirectory", (path: string) => {
      const entries = folders[path];
      if (entries === undefined) return { directory: path, parent: "/home/u/", separator: "/", exists: false, entries: [] };
      return { directory: path, parent: "/home/u/", separator: "/", exists: true, entries: entries.map((name) => ({ name })) };
    });
  const c = new Controller(api.client, memoryPlatform());
  c.start();
  await settle();
  render(
    <ControllerProvider controller={c}>
      <TooltipProvider>
        <AddProjectDialog />
      </TooltipProvider>
    </ControllerProvider>,
  );
  act(() => c.setAddProjectOpen(true));
  return { c, api };
}

const sources = () => screen.getByRole("combobox", { name: "Folder path or Git URL" });
const folderBox = () => screen.getByRole("combobox", { name: "Folder path" });
const type = (box: HTMLElement, value: string) => fireEvent.change(box, { target: { value } });
const options = () => screen.queryAllByRole("option").map((o) => o.textContent);
const listed = (api: FakeApi) => api.callsOf("listDirectory").map((args) => args[0]);

describe("the add-project dialog", () => {
  it.each(["/", "~/", "D:\\"])("typing %j in the first step jumps to browsing with that text", async (text) => {
    await open();
    type(sources(), text);
    expect((folderBox() as HTMLInputElement).value).toBe(text);
  });

  it("an owner/repo offers its clone, whose destination starts at the base folder with the repository's name", async () => {
    await open();
    type(sources(), "acme/tool");
    expect(options()).toEqual(["Clone https://github.com/acme/tool.gitNext, pick where to clone it"]);
    fireEvent.keyDown(sources(), { key: "Enter" });
    const box = screen.getByRole("combobox", { name: "Folder to clone into" }) as HTMLInputElement;
    expect(box.value).toBe("/home/u/work/tool");
    await act(settle);
    expect(screen.getByText("Cloning creates tool here.")).toBeTruthy();
    expect(screen.getByRole("button", { name: /^Clone/ })).toBeTruthy();
  });

  it("browsing lists the base folder, hides dot folders, descends on Enter and adds with Ctrl+Enter", async () => {
    const { c, api } = await open();
    fireEvent.keyDown(sources(), { key: "Enter" });
    await act(settle);
    expect(options()).toEqual(["..", "app", "lib"]);
    fireEvent.keyDown(folderBox(), { key: "ArrowDown" });
    fireEvent.keyDown(folderBox(), { key: "ArrowDown" });
    fireEvent.keyDown(folderBox(), { key: "ArrowDown" });
    fireEvent.keyDown(folderBox(), { key: "ArrowDown" });
    fireEvent.keyDown(folderBox(), { key: "Enter" });
    expect((folderBox() as HTMLInputElement).value).toBe("/home/u/work/lib/");
    await act(settle);
    expect(options()).toEqual([".."]);
    type(folderBox(), "/home/u/work/lib");
    fireEvent.keyDown(folderBox(), { key: "ArrowDown" });
    expect(screen.getByRole("option", { name: "lib" }).getAttribute("aria-selected")).toBe("true");
    api.on("addProject", (cwd: string) => ({ cwd }));
    fireEvent.keyDown(folderBox(), { key: "Enter", ctrlKey: true });
    await act(settle);
    expect(api.callsOf("addProject")).toEqual([["/home/u/work/lib", { create: false }]]);
    expect(c.state.addProjectOpen).toBe(false);
  });

  it("offers to show every listed folder that exists in the file manager, a project's or not", async () => {
    const { api } = await open();
    api.on("revealPath", () => undefined);
    type(sources(), "/home/u/work/lib/");
    await act(settle);
    fireEvent.click(screen.getByRole("button", { name: "Open in Files" }));
    await act(settle);
    expect(api.callsOf("revealPath")).toEqual([["/home/u/work/lib/"]]);
    type(folderBox(), "/home/u/work/missing/");
    await act(settle);
    expect(screen.queryByRole("button", { name: "Open in Files" })).toBeNull();
  });

  it("a folder already listed shows at once; a failed listing is asked again", async () => {
    const { api } = await open();
    type(sources(), "/home/u/work/");
    await act(settle);
    type(folderBox(), "/home/u/work/lib/");
    await act(settle);
    type(folderBox(), "/home/u/work/");
    expect(options()).toEqual(["..", "app", "lib"]);
    api.on("listDirectory", () => Promise.reject(failure("Permission denied")));
    type(folderBox(), "/root/");
    await act(settle);
    expect(screen.getByText("Permission denied")).toBeTruthy();
    type(folderBox(), "/home/u/work/");
    type(folderBox(), "/root/");
    await act(settle);
    expect(listed(api)).toEqual(["/home/u/work/", "/home/u/work/lib/", "/root/", "/root/"]);
  });

  it.each([
    ["a trailing separator", "/home/u/work/app/"],
    ["a typed name", "/home/u/work/app"],
  ])("an existing project typed with %s opens it without a request", async (_label, text) => {
    const { c, api } = await open();
    type(sources(), text);
    await act(settle);
    expect(screen.getByRole("button", { name: /^Open(?! in )/ })).toBeTruthy();
    fireEvent.keyDown(folderBox(), { key: "Enter" });
    expect(c.state.route).toEqual({ kind: "new", cwd: "/home/u/work/app" });
    expect(c.state.addProjectOpen).toBe(false);
    expect(api.names("addProject")).toEqual([]);
  });

  it("a name that matches nothing offers Create & Add and sends create", async () => {
    const { api } = await open();
    type(sources(), "/home/u/work/fresh");
    await act(settle);
    expect(screen.getByText("No folder starts with “fresh”. Press Enter to create it.")).toBeTruthy();
    api.on("addProject", (cwd: string) => ({ cwd }));
    fireEvent.click(screen.getByRole("button", { name: /^Create & Add/ }));
    await act(settle);
    expect(api.callsOf("addProject")).toEqual([["/home/u/work/fresh", { create: true }]]);
  });

  it("Backspace in an empty box goes back, Escape closes, and opening again starts afresh", async () => {
    const { c } = await open([]);
    type(sources(), "~/");
    type(folderBox(), "");
    fireEvent.keyDown(folderBox(), { key: "Backspace" });
    type(sources(), "not a path");
    expect(screen.getByText("Start with / or ~/ to browse folders.")).toBeTruthy();
    fireEvent.keyDown(sources(), { key: "Escape" });
    expect(c.state.addProjectOpen).toBe(false);
    act(() => c.setAddProjectOpen(true));
    expect((sources() as HTMLInputElement).value).toBe("");
  });

  it("the remote step refuses a text without a clone address once tried", async () => {
    await open();
    fireEvent.keyDown(sources(), { key: "ArrowDown" });
    fireEvent.keyDown(sources(), { key: "ArrowDown" });
    fireEvent.keyDown(sources(), { key: "Enter" });
    const box = screen.getByRole("textbox", { name: "GitHub repository" });
    type(box, "a/b/c");
    fireEvent.keyDown(box, { key: "Enter" });
    expect(screen.getByText("Type the repository as owner/repo.")).toBeTruthy();
    type(box, "git@host.example:team/app.git");
    fireEvent.keyDown(box, { key: "Enter" });
    expect((screen.getByRole("combobox", { name: "Folder to clone into" }) as HTMLInputElement).value).toBe("/home/u/work/app");
  });
});
