import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { Button } from "./Button";
import { Collapse } from "./Collapse";
import { ColumnResizer } from "./ColumnResizer";
import { ErrorBoundary } from "./ErrorBoundary";
import { SegmentedControl, Toggle } from "./Controls";
import { Modal, Sheet } from "./Dialog";
import { MenuCheckboxItem, MenuContent, MenuItem, MenuRoot, MenuTrigger } from "./Menu";
import { pixelDelayMs } from "./PixelLoader";
import { detectMac } from "./platform";
import { Spinner } from "./Spinner";
import { Tooltip, TooltipProvider } from "./Tooltip";
import { useState } from "react";

beforeAll(() => {
  // Radix measures its popper content; jsdom has no ResizeObserver.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("Button and Spinner", () => {
  it("a loading button cannot be clicked, reports busy and shows the 12 px spinner before its text", () => {
    const onClick = vi.fn();
    render(
      <Button loading onClick={onClick}>
        Save
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;
    expect(button.type).toBe("button");
    expect(button.disabled).toBe(true);
    expect(button.getAttribute("aria-busy")).toBe("true");
    const spinner = button.firstElementChild as HTMLElement;
    expect(spinner.className).toContain("spin-ring");
    expect(spinner.style.width).toBe("12px");
    fireEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
  });

  it("keeps a given type", () => {
    render(<Button type="submit">Go</Button>);
    expect((screen.getByRole("button") as HTMLButtonElement).type).toBe("submit");
  });

  it("a labelled spinner is a status; an unlabelled one is silent", () => {
    render(
      <>
        <Spinner label="Loading threads" />
        <Spinner />
      </>,
    );
    expect(screen.getByRole("status", { name: "Loading threads" })).toBeTruthy();
    expect(screen.getAllByRole("status")).toHaveLength(1);
  });
});

describe("Tooltip", () => {
  it.each([
    [{ platform: "Win32", userAgent: "" }, false],
    [{ platform: "MacIntel", userAgent: "" }, true],
    [{ platform: "", userAgent: "Mozilla/5.0 (iPad; CPU OS 17_0)" }, true],
    [{ platform: "Linux x86_64", userAgent: "" }, false],
  ])("detectMac(%o) is %s", (nav, mac) => {
    expect(detectMac(nav)).toBe(mac);
  });

  const toolbar = (
    <TooltipProvider>
      <Tooltip label="Show files" shortcut={["Ctrl", "Shift", "E"]}>
        <button>files</button>
      </Tooltip>
      <Tooltip label="New chat">
        <button>chat</button>
      </Tooltip>
    </TooltipProvider>
  );
  const hover = (element: Element) => fireEvent.pointerMove(element, { pointerType: "mouse" });
  const leave = (element: Element) => fireEvent.pointerLeave(element, { pointerType: "mouse" });

  it("opens after 450 ms of hovering, with the shortcut's key caps after the label", () => {
    vi.useFakeTimers();
    render(toolbar);
    hover(screen.getByText("files"));
    act(() => vi.advanceTimersByTime(440));
    expect(screen.queryByRole("tooltip")).toBeNull();
    act(() => vi.advanceTimersByTime(20));
    expect(screen.getByRole("tooltip", { name: "Show files" })).toBeTruthy();
    const caps = [...document.querySelectorAll("[data-state] kbd")].map((k) => k.textContent);
    expect(caps).toEqual(["Ctrl", "Shift", "E"]);
  });

  it("moving straight to the next trigger opens its tooltip without the delay", () => {
    vi.useFakeTimers();
    render(toolbar);
    hover(screen.getByText("files"));
    act(() => vi.advanceTimersByTime(460));
    expect(screen.getByRole("tooltip", { name: "Show files" })).toBeTruthy();
    leave(screen.getByText("files"));
    // The pointer leaves the grace area between the trigger and its tooltip, which then closes.
    fireEvent.pointerMove(document, { clientX: 600, clientY: 600 });
    expect(screen.queryByRole("tooltip")).toBeNull();
    hover(screen.getByText("chat"));
    expect(screen.getByRole("tooltip", { name: "New chat" })).toBeTruthy();
  });

  it("after the 250 ms skip window the delay applies again", () => {
    vi.useFakeTimers();
    render(toolbar);
    hover(screen.getByText("files"));
    act(() => vi.advanceTimersByTime(460));
    leave(screen.getByText("files"));
    fireEvent.pointerMove(document, { clientX: 600, clientY: 600 });
    act(() => vi.advanceTimersByTime(300));
    hover(screen.getByText("chat"));
    expect(screen.queryByRole("tooltip")).toBeNull();
    act(() => vi.advanceTimersByTime(450));
    expect(screen.getByRole("tooltip", { name: "New chat" })).toBeTruthy();
  });
});

describe("menus", () => {
  function TestMenu() {
    const [pinned, setPinned] = useState(false);
    const [chosen, setChosen] = useState("");
    return (
      <>
        <p>chosen:{chosen}</p>
        <MenuRoot>
          <MenuTrigger asChild>
            <button>Options</button>
          </MenuTrigger>
          <MenuContent>
            <MenuCheckboxItem checked={pinned} onChange={setPinned} description="Keep at the top">
              Pinned
            </MenuCheckboxItem>
            <MenuItem onSelect={() => setChosen("rename")} hint="F2">
              Rename
            </MenuItem>
          </MenuContent>
        </MenuRoot>
      </>
    );
  }

  it("a checkbox item toggles and keeps the menu open; a plain item closes it", () => {
    render(<TestMenu />);
    fireEvent.keyDown(screen.getByText("Options"), { key: "Enter" });
    const pinned = screen.getByRole("menuitemcheckbox", { name: /Pinned/ });
    expect(pinned.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(pinned);
    expect(screen.getByRole("menuitemcheckbox", { name: /Pinned/ }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("menu")).toBeTruthy();
    fireEvent.click(screen.getByRole("menuitem", { name: /Rename/ }));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(screen.getByText("chosen:rename")).toBeTruthy();
  });
});

describe("Modal", () => {
  it("without a description is described by its title, and Escape asks to close", () => {
    const onOpenChange = vi.fn();
    render(
      <Modal open onOpenChange={onOpenChange} title="Rename thread">
        <input aria-label="Name" />
      </Modal>,
    );
    const dialog = screen.getByRole("dialog", { name: "Rename thread" });
    const description = document.getElementById(dialog.getAttribute("aria-describedby")!);
    expect(description?.textContent).toBe("Rename thread");
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("a sheet has its own close button and keeps a given description", () => {
    const onOpenChange = vi.fn();
    render(
      <Sheet open onOpenChange={onOpenChange} title="Files" description="Changed in this thread">
        <p>body</p>
      </Sheet>,
    );
    const dialog = screen.getByRole("dialog", { name: "Files" });
    expect(document.getElementById(dialog.getAttribute("aria-describedby")!)?.textContent).toBe("Changed in this thread");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });
});

describe("Collapse", () => {
  it("mounts its children on first opening and keeps them, hidden and inert, when closed again", () => {
    const { rerender, container } = render(
      <Collapse open={false}>
        <button>inside</button>
      </Collapse>,
    );
    expect(screen.queryByText("inside")).toBeNull();
    rerender(
      <Collapse open>
        <button>inside</button>
      </Collapse>,
    );
    const outer = container.firstElementChild as HTMLElement;
    expect(outer.hasAttribute("inert")).toBe(false);
    expect(outer.style.gridTemplateRows).toBe("1fr");
    rerender(
      <Collapse open={false}>
        <button>inside</button>
      </Collapse>,
    );
    expect(screen.getByText("inside")).toBeTruthy();
    expect(outer.getAttribute("aria-hidden")).toBe("true");
    expect(outer.hasAttribute("inert")).toBe(true);
    expect(outer.style.gridTemplateRows).toBe("0fr");
  });
});

describe("settings controls", () => {
  it("a segmented control presses the selected option and reports the chosen one", () => {
    const onChange = vi.fn();
    render(
      <TooltipProvider>
        <SegmentedControl
          label="Theme"
          value="light"
          onChange={onChange}
          options={[
            { value: "system", label: "System", hint: "Follow this device" },
            { value: "light", label: "Light" },
            { value: "dark", label: "Dark" },
          ]}
        />
      </TooltipProvider>,
    );
    const pressed = screen.getAllByRole("button").map((b) => [b.textContent, b.getAttribute("aria-pressed")]);
    expect(pressed).toEqual([
      ["System", "false"],
      ["Light", "true"],
      ["Dark", "false"],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Dark" }));
    expect(onChange).toHaveBeenCalledWith("dark");
  });

  it("a toggle is a labelled switch", () => {
    const onChange = vi.fn();
    render(<Toggle checked={false} onChange={onChange} label="Show telemetry" />);
    fireEvent.click(screen.getByRole("switch", { name: "Show telemetry" }));
    expect(onChange).toHaveBeenCalledWith(true);
  });
});

describe("PixelLoader", () => {
  it("staggers its squares from the middle of the left edge", () => {
    const grid = [0, 1, 2].map((row) => [0, 1, 2].map((column) => pixelDelayMs(row, column)));
    expect(grid).toEqual([
      [90, 180, 270],
      [0, 90, 180],
      [90, 180, 270],
    ]);
  });
});

describe("ColumnResizer", () => {
  function Panel({ grows }: { grows: 1 | -1 }) {
    const [width, setWidth] = useState(300);
    return <ColumnResizer label="Resize" width={width} min={200} max={600} defaultWidth={284} grows={grows} onResize={setWidth} className="" />;
  }

  it.each([
    ["a right edge", 1, 340, 300],
    ["a left edge", -1, 260, 268],
  ] as const)("on %s: drags with the pointer, steps with the arrows, and keeps the page from selecting text while dragging", (_edge, grows, dragged, stepped) => {
    render(<Panel grows={grows} />);
    const divider = screen.getByRole("separator", { name: "Resize" });
    expect(divider.getAttribute("aria-valuenow")).toBe("300");
    fireEvent.pointerDown(divider, { clientX: 100, pointerId: 1 });
    expect(document.body.style.userSelect).toBe("none");
    expect(document.body.style.cursor).toBe("col-resize");
    fireEvent.pointerMove(divider, { clientX: 140, pointerId: 1 });
    fireEvent.pointerUp(divider, { pointerId: 1 });
    expect(divider.getAttribute("aria-valuenow")).toBe(String(dragged));
    expect([document.body.style.userSelect, document.body.style.cursor]).toEqual(["", ""]);
    fireEvent.pointerMove(divider, { clientX: 400, pointerId: 1 });
    expect(divider.getAttribute("aria-valuenow")).toBe(String(dragged));
    fireEvent.doubleClick(divider);
    fireEvent.keyDown(divider, { key: "ArrowRight" });
    expect(divider.getAttribute("aria-valuenow")).toBe(String(stepped));
  });
});

describe("ErrorBoundary", () => {
  it("puts a failed area's panel in its place, reports it, leaves its siblings, and Try again renders it afresh", () => {
    const report = vi.spyOn(console, "error").mockImplementation(() => undefined);
    let broken = true;
    function Card() {
      if (broken) throw new Error("bad record");
      return <p>card</p>;
    }
    render(
      <>
        <ErrorBoundary area="This card">
          <Card />
        </ErrorBoundary>
        <p>neighbour</p>
      </>,
    );
    expect(screen.getByRole("alert").textContent).toContain("This card could not be shown");
    expect(screen.getByRole("alert").textContent).toContain("bad record");
    expect(screen.getByText("neighbour")).toBeTruthy();
    expect(report.mock.calls.some((args) => String(args[0]).includes("This card failed to render"))).toBe(true);
    broken = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(screen.getByText("card")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    report.mockRestore();
  });
});
