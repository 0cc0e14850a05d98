// The home and welcome screens against the real controller over a fake client.

import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Project, Session } from "../../api/types";
import { Controller } from "../../controller/Controller";
import { FakeApi, session, settle } from "../../controller/testing/fakeApi";
import { memoryPlatform } from "../../store/memoryPlatform";
import { ControllerProvider } from "../../store/react";
import { TooltipProvider } from "../../ui/Tooltip";
import { installMatchMedia } from "../../app/testing/media";
import { ProjectHome } from "./ProjectHome";
import { WelcomeScreen } from "./WelcomeScreen";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.parse("2026-03-01T10:00:00.000Z"));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const app: Project = { cwd: "/w/app", displayName: "app", pinned: false };

async function mount(ui: React.ReactNode, projects: Project[], sessions: Session[] = []) {
  const api = new FakeApi();
  api.on("listProjects", () => projects).on("listSessions", () => sessions);
  const c = new Controller(api.client, memoryPlatform());
  c.start();
  await settle();
  render(
    <ControllerProvider controller={c}>
      <TooltipProvider>{ui}</TooltipProvider>
    </ControllerProvider>,
  );
  return { c, api };
}

describe("the project home", () => {
  it("lists the five threads with the newest activity, settled ones included", async () => {
    const sessions = Array.from({ length: 8 }, (_, i) =>
      session(`s${i}`, { cwd: "/w/app", title: `T${i}`, activityAt: `2026-02-0${i + 1}T00:00:00.000Z`, settled: i === 7 }),
    );
    await mount(<ProjectHome cwd="/w/app" />, [app], [...sessions, session("x", { cwd: "/w/other", activityAt: "2026-02-28T00:00:00.000Z" })]);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toMatch(/^Start a thread in app/);
    const recent = screen.getByRole("region", { name: "Recent threads in app" });
    expect(within(recent).getAllByRole("button").map((b) => b.firstElementChild?.textContent)).toEqual(["T7", "T6", "T5", "T4", "T3"]);
  });

  it.each([
    ["a folder that is not a project names it and offers to add it", "/etc", [app], "That folder is not a project"],
    ["without projects it welcomes", null, [], "Welcome to Ostravine"],
    ["a bare new-thread route takes the first project", null, [app], "Start a thread in"],
  ])("%s", async (_label, cwd, projects, text) => {
    await mount(<ProjectHome cwd={cwd} />, projects);
    expect(screen.getByText(text, { exact: false })).toBeTruthy();
  });

  it("adding the folder that is not a project asks the server to add exactly that folder", async () => {
    const { api } = await mount(<ProjectHome cwd="/srv/x" />, [app]);
    api.on("addProject", (cwd: string) => ({ cwd }));
    fireEvent.click(screen.getByRole("button", { name: "Add as project" }));
    await act(settle);
    expect(api.callsOf("addProject")).toEqual([["/srv/x", { create: false }]]);
  });
});

describe("the welcome screen", () => {
  it("the button stays disabled for blanks; a path is added without creating it", async () => {
    const { api } = await mount(<WelcomeScreen />, []);
    const box = screen.getByRole("textbox", { name: "Project folder path" });
    const add = screen.getByRole("button", { name: "Add project" }) as HTMLButtonElement;
    fireEvent.change(box, { target: { value: "   " } });
    expect(add.disabled).toBe(true);
    fireEvent.change(box, { target: { value: "/w/new" } });
    api.on("addProject", () => Promise.reject(new Error("No such folder")));
    fireEvent.click(add);
    await act(settle);
    expect(api.callsOf("addProject")).toEqual([["/w/new", { create: false }]]);
  });

  it("with reduced motion the drawing stays at rest, and a click still focuses the path box", async () => {
    const media = installMatchMedia({ "(prefers-reduced-motion: reduce)": true });
    await mount(<WelcomeScreen />, []);
    const drawing = screen.getByRole("button", { name: "Add your first project" });
    const poses = () => [...drawing.querySelectorAll<HTMLElement>("[style]")].map((e) => e.style.transform).join("|");
    const before = poses();
    fireEvent.pointerEnter(drawing);
    fireEvent.click(drawing);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(poses()).toBe(before);
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Project folder path" }));
    media.restore();
  });
});
