import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeApi } from "../controller/testing/fakeApi";
import { Controller } from "../controller/Controller";
import { memoryPlatform } from "../store/memoryPlatform";
import { ControllerProvider } from "../store/react";
import { ToastStack } from "./ToastStack";
import { swipeDismisses, swipeSpeed } from "./toastTones";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function mount() {
  const controller = new Controller(new FakeApi().client, memoryPlatform());
  render(
    <ControllerProvider controller={controller}>
      <ToastStack />
    </ControllerProvider>,
  );
  return controller;
}

const titles = () => [...screen.getByRole("list").querySelectorAll("li")].map((li) => li.querySelector("p")?.textContent);

describe("toast stack", () => {
  it("shows at most four, oldest at the top: a fifth pushes out the oldest", () => {
    const controller = mount();
    act(() => {
      for (const n of [1, 2, 3, 4, 5]) controller.toast("info", `Toast ${n}`);
    });
    expect(titles()).toEqual(["Toast 2", "Toast 3", "Toast 4", "Toast 5"]);
  });

  it("expires each toast by its tone: success after 4 s, info after 5 s, error after 9 s", async () => {
    const controller = mount();
    act(() => {
      controller.toast("error", "Broke");
      controller.toast("info", "Note");
      controller.toast("success", "Saved");
    });
    const remaining = async (ms: number) => {
      await act(async () => void vi.advanceTimersByTime(ms));
      return controller.state.toasts.map((t) => t.title);
    };
    expect(await remaining(3_999)).toEqual(["Broke", "Note", "Saved"]);
    expect(await remaining(1)).toEqual(["Broke", "Note"]);
    expect(await remaining(1_000)).toEqual(["Broke"]);
    expect(await remaining(3_999)).toEqual(["Broke"]);
    expect(await remaining(1)).toEqual([]);
  });

  it("gives errors the alert role, runs an action and dismisses", () => {
    const controller = mount();
    const run = vi.fn();
    act(() => {
      controller.toast("error", "Could not save", "Disk full");
      controller.toast("info", "Archived", undefined, { label: "Undo", run });
    });
    const alert = screen.getByRole("alert");
    expect(within(alert).getByText("Disk full")).toBeTruthy();
    const status = screen.getByRole("status");
    fireEvent.click(within(status).getByRole("button", { name: "Undo" }));
    expect(run).toHaveBeenCalledTimes(1);
    fireEvent.click(within(alert).getByRole("button", { name: "Dismiss" }));
    expect(controller.state.toasts).toEqual([]);
  });

  it("is announced politely and not as a whole", () => {
    mount();
    const list = screen.getByRole("list", { name: "Notifications" });
    expect([list.getAttribute("aria-live"), list.getAttribute("aria-atomic")]).toEqual(["polite", "false"]);
  });
});

describe("swipeDismisses", () => {
  it.each<[number, number, boolean]>([
    [80, 0, true],
    [-80, 0, true],
    [60, 100, false],
    [72, 0, false],
    [30, 600, true],
    [30, -521, true],
    [30, 520, false],
  ])("moved %d px at %d px/s: %s", (offset, velocity, dismissed) => {
    expect(swipeDismisses(offset, velocity)).toBe(dismissed);
  });
});

describe("swipeSpeed", () => {
  it.each<[string, Array<[number, number]>, number]>([
    ["no samples", [], 0],
    ["one sample", [[0, 10]], 0],
    ["steady over the last 100 ms", [[0, 0], [50, 30], [100, 60]], 600],
    ["only the last 100 ms count", [[0, 0], [400, 0], [450, 50], [500, 100]], 1000],
    ["held still before the release", [[0, 0], [50, 80], [300, 80]], 0],
    ["leftwards", [[0, 100], [100, 40]], -600],
  ])("%s", (_, samples, speed) => {
    expect(swipeSpeed(samples.map(([t, x]) => ({ t, x })))).toBeCloseTo(speed);
  });
});
