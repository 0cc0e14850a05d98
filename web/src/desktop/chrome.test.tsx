import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { fakeController } from "../app/testing/fakeController";
import type { FakeController } from "../app/testing/fakeController";
import { ControllerProvider } from "../store/react";
import { TooltipProvider } from "../ui/Tooltip";
import { CaptionButtons } from "./CaptionButtons";
import { PageHeader, WindowDragStrip } from "./chrome";
import type { WindowFrame } from "./frame";
import { WindowFrameProvider } from "./WindowFrameProvider";

afterEach(cleanup);

interface RecordingFrame extends WindowFrame {
  calls: string[];
  maximized: boolean | Error;
  resize(): void;
  subscribers: number;
}

function recordingFrame(): RecordingFrame {
  const callbacks = new Set<() => void>();
  const frame: RecordingFrame = {
    calls: [],
    maximized: false,
    subscribers: 0,
    minimize: () => frame.calls.push("minimize"),
    toggleMaximize: () => frame.calls.push("toggleMaximize"),
    close: () => frame.calls.push("close"),
    startDragging: () => frame.calls.push("startDragging"),
    isMaximized: () => (frame.maximized instanceof Error ? Promise.reject(frame.maximized) : Promise.resolve(frame.maximized)),
    onResized(callback) {
      callbacks.add(callback);
      frame.subscribers = callbacks.size;
      return () => {
        callbacks.delete(callback);
        frame.subscribers = callbacks.size;
      };
    },
    resize: () => callbacks.forEach((c) => c()),
  };
  return frame;
}

function mount(frame: WindowFrame | null, controller: FakeController = fakeController()) {
  return render(
    <ControllerProvider controller={controller}>
      <TooltipProvider>
        <WindowFrameProvider frame={frame}>
          <PageHeader>
            <span data-testid="title">Title</span>
            <button type="button">Action</button>
            <a href="#x">Link</a>
            <input aria-label="Field" />
            <span data-no-drag data-testid="nodrag">
              <em data-testid="inside-nodrag">x</em>
            </span>
          </PageHeader>
          <p data-testid="outside">Body</p>
          <WindowDragStrip />
          <CaptionButtons />
        </WindowFrameProvider>
      </TooltipProvider>
    </ControllerProvider>,
  );
}

describe("drag regions", () => {
  it("a press on empty header space drags; a double press maximizes or restores", () => {
    const frame = recordingFrame();
    mount(frame);
    const header = screen.getByRole("banner");
    fireEvent.mouseDown(header, { button: 0, detail: 1 });
    fireEvent.mouseDown(screen.getByTestId("title"), { button: 0, detail: 1 });
    fireEvent.mouseDown(header, { button: 0, detail: 2 });
    expect(frame.calls).toEqual(["startDragging", "startDragging", "toggleMaximize"]);
  });

  it("presses on controls, outside drag regions or with another button do nothing", () => {
    const frame = recordingFrame();
    mount(frame);
    for (const target of [
      screen.getByRole("button", { name: "Action" }),
      screen.getByRole("link", { name: "Link" }),
      screen.getByRole("textbox", { name: "Field" }),
      screen.getByTestId("inside-nodrag"),
      screen.getByTestId("outside"),
    ]) {
      fireEvent.mouseDown(target, { button: 0, detail: 1 });
    }
    fireEvent.mouseDown(screen.getByRole("banner"), { button: 2, detail: 1 });
    expect(frame.calls).toEqual([]);
  });

  it("a press on a drag region cancels its default action only when it drags", () => {
    mount(recordingFrame());
    const onHeader = fireEvent.mouseDown(screen.getByRole("banner"), { button: 0, detail: 1 });
    const onField = fireEvent.mouseDown(screen.getByRole("textbox"), { button: 0, detail: 1 });
    expect([onHeader, onField]).toEqual([false, true]);
  });
});

describe("without a custom frame (a browser tab)", () => {
  it("renders no caption buttons, spacers or drag strip, and presses do nothing special", () => {
    const { container } = mount(null);
    expect(screen.queryByRole("group", { name: "Window" })).toBeNull();
    expect(container.querySelector("[data-caption-spacer]")).toBeNull();
    expect(container.querySelectorAll("[data-drag-region]")).toHaveLength(1);
    expect(fireEvent.mouseDown(screen.getByRole("banner"), { button: 0, detail: 1 })).toBe(true);
  });
});

describe("caption buttons", () => {
  it("act on the window and stay out of the Tab order", async () => {
    const frame = recordingFrame();
    const { container } = mount(frame);
    const group = screen.getByRole("group", { name: "Window" });
    expect(container.querySelector("[data-caption-spacer]")).not.toBeNull();
    expect(container.querySelectorAll("[data-drag-region]")).toHaveLength(2);
    for (const name of ["Minimize", "Maximize", "Close"]) {
      const button = screen.getByRole("button", { name });
      expect(group.contains(button)).toBe(true);
      expect(button.tabIndex).toBe(-1);
      // a press keeps the focus where it was (the composer, say)
      expect(fireEvent.mouseDown(button, { button: 0, detail: 1 })).toBe(false);
      fireEvent.click(button);
    }
    expect(frame.calls).toEqual(["minimize", "toggleMaximize", "close"]);
    await act(async () => undefined);
  });

  it("show Restore while maximized, asking again after every resize", async () => {
    const frame = recordingFrame();
    frame.maximized = true;
    mount(frame);
    expect(await screen.findByRole("button", { name: "Restore" })).toBeTruthy();
    frame.maximized = false;
    await act(async () => frame.resize());
    expect(screen.getByRole("button", { name: "Maximize" })).toBeTruthy();
    frame.maximized = new Error("no window");
    await act(async () => frame.resize());
    expect(screen.getByRole("button", { name: "Maximize" })).toBeTruthy();
  });

  it("end the resize subscription on unmount and drop a late answer", async () => {
    const frame = recordingFrame();
    let answer: (value: boolean) => void = () => undefined;
    frame.isMaximized = () => new Promise((resolve) => (answer = resolve));
    const { unmount } = mount(frame);
    expect(frame.subscribers).toBe(1);
    unmount();
    expect(frame.subscribers).toBe(0);
    await act(async () => answer(true));
    expect(screen.queryByRole("button", { name: "Restore" })).toBeNull();
  });

  it("use the subtle colour while the window is in the background", () => {
    mount(recordingFrame());
    const group = screen.getByRole("group", { name: "Window" });
    act(() => void window.dispatchEvent(new Event("focus")));
    expect(group.className).toContain("text-fg");
    act(() => void window.dispatchEvent(new Event("blur")));
    expect(group.className).toContain("text-subtle");
  });
});

describe("show-sidebar button", () => {
  it("shows only while the sidebar is collapsed and toggles it", () => {
    const controller = fakeController();
    mount(null, controller);
    expect(screen.queryByRole("button", { name: "Show sidebar" })).toBeNull();
    act(() => controller.update((s) => ({ ...s, prefs: { ...s.prefs, sidebarCollapsed: true } })));
    fireEvent.click(screen.getByRole("button", { name: "Show sidebar" }));
    expect(controller.state.prefs.sidebarCollapsed).toBe(false);
  });
});
