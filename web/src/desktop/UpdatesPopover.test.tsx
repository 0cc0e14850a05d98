import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { fakeController } from "../app/testing/fakeController";
import { ControllerProvider } from "../store/react";
import { TooltipProvider } from "../ui/Tooltip";
import { initialUpdateState } from "./updates";
import type { UpdateState } from "./updates";
import { UpdatesPopover } from "./UpdatesPopover";

afterEach(cleanup);

function mount(updates: UpdateState | null) {
  const base = fakeController({ updates });
  const calls: string[] = [];
  const controller = Object.assign(base, {
    checkForUpdates: () => void calls.push("check"),
    downloadUpdate: () => void calls.push("download"),
    restartToUpdate: () => void calls.push("restart"),
    setAutoUpdate: (on: boolean) => void calls.push(`auto:${on}`),
    setUpdatesPaused: (paused: boolean) => void calls.push(`paused:${paused}`),
  });
  const view = render(
    <ControllerProvider controller={controller}>
      <TooltipProvider>
        <UpdatesPopover />
      </TooltipProvider>
    </ControllerProvider>,
  );
  return { calls, ...view };
}

const open = () => fireEvent.keyDown(screen.getByRole("button", { name: "Updates" }), { key: "Enter" });

describe("UpdatesPopover", () => {
  it("renders nothing without an update manager", () => {
    const { container } = mount(null);
    expect(container.innerHTML).toBe("");
  });

  it("offers the download of an available version, with a dot on the button", () => {
    const { calls, container } = mount({ ...initialUpdateState, status: "available", currentVersion: "1.0.0", update: { version: "2.0.0" } });
    expect(container.querySelector("[data-update-dot]")).not.toBeNull();
    open();
    expect(screen.getByText("Varquel 1.0.0")).toBeTruthy();
    expect(screen.getByText("Version 2.0.0 is available")).toBeTruthy();
    fireEvent.click(screen.getByRole("menuitem", { name: "Download version 2.0.0" }));
    expect(calls).toEqual(["download"]);
  });

  it("while downloading shows the progress and no check", () => {
    mount({ ...initialUpdateState, status: "downloading", progress: 0.5, update: { version: "2.0.0" } });
    open();
    expect(screen.getByRole("progressbar").getAttribute("value")).toBe("50");
    expect(screen.getByRole("menuitem", { name: "Check for updates" }).getAttribute("aria-disabled")).toBe("true");
  });

  it("when ready offers the restart; pausing calls the controller", () => {
    const { calls } = mount({ ...initialUpdateState, status: "ready", update: { version: "2.0.0" }, error: "locked" });
    open();
    expect(screen.getByText("locked")).toBeTruthy();
    fireEvent.click(screen.getByRole("menuitem", { name: "Restart to update" }));
    open();
    fireEvent.click(screen.getByRole("menuitem", { name: "Pause updates" }));
    expect(calls).toEqual(["restart", "paused:true"]);
  });
});
