import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { ThreadItem } from "../../fold/types";
import { emptyThreadState } from "../../store/state";
import { installLayoutStubs, renderWithController } from "../testing/harness";
import { ItemView } from "./ItemView";

beforeAll(installLayoutStubs);
afterEach(cleanup);

let seq = 0;
function item(kind: string, fields: Partial<ThreadItem> & Record<string, unknown> = {}): ThreadItem {
  seq += 1;
  return { itemId: `i${seq}`, kind, status: "completed", revision: 1, ...fields };
}

const call = (tool: string, args: unknown, fields: Record<string, unknown> = {}) =>
  item("toolCall", { tool, args: typeof args === "string" ? args : JSON.stringify(args), ...fields });

const threadState = { m1: { ...emptyThreadState(), load: "ready" as const } };
const session = { m1: { sessionId: "m1", cwd: "/srv/app" } as never };

function renderItem(props: Parameters<typeof ItemView>[0], ops: Record<string, unknown> = {}) {
  return renderWithController(<ItemView {...props} />, ops, { threads: threadState, sessions: session });
}

const rowButton = () => screen.getAllByRole("button")[0];

const editBlock = "edited src/a.ts\nchanged lines: 1\n--- original\n+++ updated\n@@ -1 +1 @@\n-old\n+new";

describe("tool-call card", () => {
  it("shows a running shell call's last output line and moves it to the background", async () => {
    const taskAction = vi.fn(async () => true);
    const running = call("bash", { command: "npm test" }, { status: "inProgress", visibleOutput: "one\ntwo\n\n" });
    const { rerender } = renderItem({ item: running, sessionId: "m1" }, { taskAction });
    expect(screen.getByRole("status", { name: "Running" })).toBeTruthy();
    expect(screen.getByText("two")).toBeTruthy();
    expect(screen.getByText("Running")).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Background" }));
    });
    expect(taskAction).toHaveBeenCalledWith("m1", "background", running.itemId);
    rerender(<ItemView item={{ ...running, background: true, revision: 2 }} sessionId="m1" />);
    expect(screen.getByText("In the background")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(taskAction).toHaveBeenLastCalledWith("m1", "stop", running.itemId);
  });

  it.each([
    ["approval", "Waiting for approval"],
    ["input", "Waiting for your answer"],
  ] as const)("a call behind a %s gate waits, in the warning tone, without task buttons", (gate, text) => {
    renderItem({ item: call("bash", { command: "rm -rf x" }, { status: "inProgress" }), gate, sessionId: "m1" });
    expect(screen.getByText(text).className).toContain("text-warn");
    expect(screen.queryByRole("button", { name: "Background" })).toBeNull();
  });

  it("an edit whose output is only its diff blocks shows the diff and counts, no output", () => {
    renderItem({ item: call("edit", { path: "src/a.ts" }, { visibleOutput: editBlock }) });
    expect(rowButton().textContent).toContain("+1 -1");
    fireEvent.click(rowButton());
    expect(screen.getByRole("group", { name: "Diff" })).toBeTruthy();
    expect(document.querySelector("pre")).toBeNull();
  });

  it("text after the edit blocks is shown as output", () => {
    renderItem({ item: call("edit", { path: "src/a.ts" }, { visibleOutput: `${editBlock}\nLint: 2 warnings` }) });
    fireEvent.click(rowButton());
    expect(screen.getByText("Lint: 2 warnings")).toBeTruthy();
  });

  it("a failed generic call names its status, shows its arguments and its reason", () => {
    renderItem({ item: call("my_tool", { word: "hi" }, { status: "timedOut", failureReason: "took too long" }) });
    expect(screen.getByText("Timed out").className).toContain("danger");
    expect(screen.getByText("Used").className).toContain("danger");
    fireEvent.click(rowButton());
    expect(screen.getByText("took too long")).toBeTruthy();
    expect(document.querySelector("code")?.textContent).toBe('{\n  "word": "hi"\n}');
  });

  it("a multi-line shell command is shown whole in its body", () => {
    renderItem({ item: call("bash", { command: "cd web\nnpm ci" }, { visibleOutput: "done" }) });
    expect(rowButton().textContent).toContain("cd web");
    fireEvent.click(rowButton());
    expect(screen.getByText("bash")).toBeTruthy();
    expect(screen.getByText("Output")).toBeTruthy();
  });

  it("a finished edit offers Open in files when the files panel can open it", () => {
    const openFile = vi.fn();
    renderItem({ item: call("edit", { path: "src/a.ts", old_string: "a", new_string: "b" }), sessionId: "m1" }, { openFile });
    fireEvent.click(screen.getByRole("button", { name: "Open src/a.ts" }));
    expect(openFile).toHaveBeenCalledWith("m1", "src/a.ts", null);
  });

  it("a question call lists its answers, Skipped for an unanswered one once settled", () => {
    const question = call("ask_user", { questions: [{ id: "q1", question: "Which db?" }, { question: "Why?" }] });
    const { rerender } = renderItem({ item: question, answers: [{ questionId: "q1", selectedLabels: ["pg", "sqlite"] }] });
    fireEvent.click(rowButton());
    expect(screen.getByText("pg, sqlite")).toBeTruthy();
    expect(screen.getByText("Skipped")).toBeTruthy();
    rerender(<ItemView item={question} answers={null} />);
    expect(screen.getAllByText("Waiting for your answer")).toHaveLength(2);
  });
});

describe("user shell row", () => {
  it("explains a command the sandbox could not run and asks the agent once", async () => {
    let finish = () => {};
    const askToRun = vi.fn(() => new Promise<boolean>((resolve) => (finish = () => resolve(true))));
    renderItem(
      { item: item("userShell", { commandText: "ls -la", status: "failed", visibleOutput: "Error: Shell sandbox is unavailable" }), sessionId: "m1" },
      { askToRun },
    );
    expect(screen.getByText("Not run")).toBeTruthy();
    expect(screen.getByText(/never started/)).toBeTruthy();
    const ask = screen.getByRole("button", { name: "Ask Muse to run it" });
    fireEvent.click(ask);
    fireEvent.click(ask);
    expect(askToRun).toHaveBeenCalledTimes(1);
    expect(askToRun).toHaveBeenCalledWith("m1", "ls -la");
    await act(async () => finish());
  });

  it.each([
    [{ exitCode: 2, visibleOutput: "boom" }, "Exit 2"],
    [{ exitCode: 0, durationMs: 1500, visibleOutput: "ok" }, "2s"],
  ])("%j reads %s", (fields, text) => {
    renderItem({ item: item("userShell", { commandText: "make", ...fields }) });
    expect(screen.getByText(text)).toBeTruthy();
    expect(rowButton().getAttribute("aria-expanded")).toBe("true");
  });
});

describe("other cards", () => {
  it("reasoning shows the last summary's first line without bold marks", () => {
    renderItem({ item: item("reasoning", { summary: ["first", "", "**Checking** tests\nmore"] }) });
    expect(screen.getByText("Thought")).toBeTruthy();
    expect(screen.getByText("Checking tests")).toBeTruthy();
  });

  it.each([
    [{ status: "inProgress" }, "Compacting context"],
    [{ outcome: "noop" }, "Nothing to compact"],
    [{ outcome: "failed" }, "Context compaction failed"],
    [{ tokensBefore: 120_000, tokensAfter: 9_000 }, "Context compacted(120k to 9k tokens)"],
  ])("compaction %j", (fields, text) => {
    const { container } = renderItem({ item: item("compaction", fields) });
    expect(container.textContent).toBe(text);
  });

  it.each([
    ["data:image/png;base64,iVBORw0KGgo=", "ostravine-image.png"],
    ["data:image/JPEG;base64,/9j/4AAQ", "ostravine-image.jpg"],
  ])("a generated image %s downloads as %s", (imageUrl, name) => {
    renderItem({ item: item("generatedImage", { imageUrl, text: "a cat", usage: { cost: 0.04 } }) });
    expect(screen.getByRole("img", { name: "a cat" })).toBeTruthy();
    expect(screen.getByText("Download").getAttribute("download")).toBe(name);
    expect(screen.getByText(/OpenRouter cost/)).toBeTruthy();
  });

  it.each([
    ["https://tracker.example/cat.png", "completed", "Image generation failed: a cat"],
    ["data:image/svg+xml;base64,PHN2Zz4=", "completed", "Image generation failed: a cat"],
    ["", "inProgress", "Generating image…"],
  ])("a generated image from %s is not shown", (imageUrl, status, text) => {
    const { container } = renderItem({ item: item("generatedImage", { imageUrl, status, text: status === "completed" ? "a cat" : undefined }) });
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe(text);
  });

  it.each([
    [item("agentMessage", { text: "**hi**" }), "hi"],
    [item("agentMessage", { text: "  " }), ""],
    [item("userMessage", { text: "raw", displayText: "also this" }), "You addedalso this"],
    [item("webSearch", { fallbackText: "searched", status: "inProgress" }), "Web searchsearched"],
  ])("dispatches %j", (value, text) => {
    const { container } = renderItem({ item: value });
    expect(container.textContent).toBe(text);
  });

  it("a streaming reply carries the streaming class and word spans", () => {
    const { container } = renderItem({ item: item("agentMessage", { text: "one two", status: "inProgress" }) });
    const prose = container.querySelector(".prose-varquel") as HTMLElement;
    expect(prose.className).toContain("streaming");
    expect(within(prose).getByText("two").className).toBe("tok");
  });
});
