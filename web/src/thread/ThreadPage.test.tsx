import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Session } from "../api/types";
import type { ThreadState } from "../store/state";
import { ThreadPage } from "./ThreadPage";
import { fakeThreadController, projectSession, renderWith, threadOf, turnEvents } from "./testing";

function page(session: Session | null, thread: ThreadState | null, prefs = {}) {
  const c = fakeThreadController();
  c.store.set((s) => ({
    ...s,
    sessions: session ? { [session.sessionId]: session } : {},
    threads: thread ? { s1: thread } : ({} as Record<string, ThreadState>),
    prefs: { ...s.prefs, ...prefs },
  }));
  const view = renderWith(c, <ThreadPage sessionId="s1" />);
  return { c, ...view };
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("thread page states", () => {
  it("a missing session shows that the thread is gone and offers a new one", () => {
    const { c } = page(null, null);
    expect(screen.getByText("This thread is not here anymore")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Start a new thread" }));
    expect(c.newThread).toHaveBeenCalledWith(null);
  });

  it("loading shows the skeleton, a loaded empty thread the clean slate", () => {
    page(projectSession("s1"), threadOf([], { load: "loading" }));
    expect(screen.getByRole("status", { name: "Loading thread" }).getAttribute("aria-busy")).toBe("true");
    expect(screen.queryByText("A clean slate")).toBeNull();
    cleanup();
    page(projectSession("s1"), threadOf([]));
    expect(screen.getByText("A clean slate")).toBeTruthy();
  });

  it("only queued messages still read as a clean slate", () => {
    const thread = threadOf([]);
    thread.fold = { ...thread.fold, echoes: [{ localId: "e", text: "later", turnId: null, disposition: "queued", createdAt: 1 }] };
    page(projectSession("s1"), thread);
    expect(screen.getByText("A clean slate")).toBeTruthy();
    // the queued message shows only in the queue under the transcript
    expect(screen.getAllByText("later").map((e) => e.closest("[aria-label='Queued messages']") !== null)).toEqual([true]);
  });

  it("a failed load keeps what was folded and offers to try again", () => {
    const { c } = page(projectSession("s1"), threadOf(turnEvents("t1", "hello", "hi there"), { load: "error", error: "socket closed" }));
    expect(screen.getByText("hi there")).toBeTruthy();
    const alert = screen.getByRole("alert");
    expect(within(alert).getByText("Could not open this thread")).toBeTruthy();
    expect(within(alert).getByText("socket closed")).toBeTruthy();
    fireEvent.click(within(alert).getByRole("button", { name: "Try again" }));
    expect(c.loadThread).toHaveBeenCalledWith("s1");
  });

  it("a truncated thread says that earlier turns are not shown", () => {
    page(projectSession("s1"), threadOf(turnEvents("t1", "hello", "hi"), { truncated: true }));
    expect(screen.getByText(/Earlier turns are not shown/)).toBeTruthy();
  });

  it("without a thread state, shows the header and no transcript", () => {
    page(projectSession("s1"), null);
    expect(screen.getByRole("heading", { name: "Fix the build" })).toBeTruthy();
    expect(screen.queryByText("A clean slate")).toBeNull();
  });
});

describe("turns", () => {
  const failedError = { message: "The model is overloaded", retryable: true };

  it("an earlier failed turn shows one line; the last shows the card, whose Retry resends the prompt", async () => {
    const events = [...turnEvents("t1", "first", null, "failed", { message: "Rate limited" }), ...turnEvents("t2", "second try", null, "failed", failedError)];
    const { c } = page(projectSession("s1"), threadOf(events));
    expect(screen.getByText("Rate limited")).toBeTruthy();
    const card = screen.getByRole("alert");
    expect(within(card).getByText("This turn failed")).toBeTruthy();
    await act(async () => fireEvent.click(within(card).getByRole("button", { name: "Retry" })));
    expect(c.dismissTurnError).toHaveBeenCalledWith("s1", "t2");
    expect(c.retryTurn).toHaveBeenCalledWith("s1", "second try", {});
  });

  it.each([
    ["dismissed in the preferences", { dismissedTurnErrors: ["s1:t1"] }, false],
    ["not dismissed", {}, true],
  ])("a failure %s shows: %s", (_l, prefs, shown) => {
    page(projectSession("s1"), threadOf(turnEvents("t1", "p", null, "failed", failedError)), prefs);
    expect(screen.queryByRole("alert") !== null).toBe(shown);
  });

  it("a read-only thread's failure offers only Dismiss", () => {
    const { c } = page(projectSession("s1"), threadOf(turnEvents("t1", "p", null, "failed", failedError), { readOnly: true }));
    const card = screen.getByRole("alert");
    expect(within(card).getAllByRole("button").map((b) => b.getAttribute("aria-label") ?? b.textContent)).toEqual(["Dismiss this error"]);
    fireEvent.click(within(card).getByRole("button", { name: "Dismiss this error" }));
    expect(c.dismissTurnError).toHaveBeenCalledWith("s1", "t1");
  });

  it("an image thread's failure offers a fresh image with the same prompt", async () => {
    const { c } = page(projectSession("s1", { mode: "image", cwd: null }), threadOf(turnEvents("t1", "a red fox", null, "failed", failedError)));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Start a fresh image" })));
    expect(c.freshThread).toHaveBeenCalledWith("s1", "a red fox", {});
  });

  it("a resend reads the turn's files back; when that fails it toasts and sends nothing", async () => {
    const stored = [{ id: "f1", turnId: "t1", name: "shot.png", mediaType: "image/png", kind: "image", url: "/f1" }];
    const fetched = vi.fn(async () => new Response(new Uint8Array([0]), { status: 200 }));
    vi.stubGlobal("fetch", fetched);
    const { c } = page(projectSession("s1"), threadOf(turnEvents("t1", "look", null, "failed", failedError), { attachments: stored }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry" })));
    expect(fetched).toHaveBeenCalledWith("/f1", { credentials: "include" });
    expect(c.retryTurn).toHaveBeenCalledWith("s1", "look", {
      attachments: [{ name: "shot.png", mediaType: "image/png", base64: "AA==" }],
      previews: [{ name: "shot.png", mediaType: "image/png", kind: "image", url: "/f1" }],
    });
    fetched.mockResolvedValueOnce(new Response("", { status: 404 }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry" })));
    expect(c.toast).toHaveBeenCalledWith("error", "Could not read the attached files again", "shot.png could not be read back (404).");
    expect(c.retryTurn).toHaveBeenCalledTimes(1);
    expect(c.dismissTurnError).toHaveBeenCalledTimes(1);
  });

  it("a finished turn folds its work into a log and ends with the reply and its footer", () => {
    const events = turnEvents("t1", "list files", null);
    events.splice(2, 0,
      { method: "item/completed", params: { item: { itemId: "c1", kind: "toolCall", turnId: "t1", tool: "shell", args: '{"command":"ls"}' } } },
      { method: "item/completed", params: { item: { itemId: "a1", kind: "agentMessage", turnId: "t1", text: "Two files.", phase: "final_answer" } } },
    );
    page(projectSession("s1"), threadOf(events));
    const log = screen.getByRole("button", { name: /Worked for 4s/ });
    expect(log.textContent).toContain("1 command");
    expect(log.getAttribute("aria-expanded")).toBe("false");
    expect(screen.getByText("Two files.")).toBeTruthy();
    expect(screen.getByText(/^Completed /)).toBeTruthy();
  });

  it("a stopped turn says so with its duration", () => {
    page(projectSession("s1"), threadOf(turnEvents("t1", "p", "partial", "cancelled")));
    expect(screen.getByText("Stopped")).toBeTruthy();
    expect(screen.getByText("after 4s")).toBeTruthy();
  });

  it("a long prompt is clipped until Show all", () => {
    page(projectSession("s1"), threadOf(turnEvents("t1", Array(13).fill("line").join("\n"), "ok")));
    const toggle = screen.getByRole("button", { name: "Show all" });
    fireEvent.click(toggle);
    expect(toggle.textContent).toBe("Show less");
  });

  it("while a question waits on a running turn's item, the status asks for the user", () => {
    const events = [
      ...turnEvents("t1", "p", null, null),
      { method: "item/started", params: { item: { itemId: "q", kind: "toolCall", turnId: "t1", tool: "ask_user", status: "inProgress" } } },
      { method: "userInput/requested", params: { userInputId: "u1", itemId: "q", questions: [] } },
    ];
    page(projectSession("s1"), threadOf(events));
    expect(screen.getByText("Waiting for you below")).toBeTruthy();
    expect(screen.getByText("Waiting for you")).toBeTruthy();
  });

  it("a user's shell run offers to send it to the agent", () => {
    const run = { id: "r1", command: "make", output: "built\n", exitCode: 2, durationMs: 1500, truncated: true, at: Date.now() };
    const { c } = page(projectSession("s1"), threadOf([], { shellRuns: [run] }));
    const section = screen.getByRole("region", { name: "Command make" });
    expect(within(section).getByText("Exit 2")).toBeTruthy();
    expect(within(section).getByText(/\[earlier output dropped\]/)).toBeTruthy();
    fireEvent.click(within(section).getByRole("button", { name: "Send to Muse" }));
    expect(c.sendShellOutput).toHaveBeenCalledWith("s1", run);
  });
});
