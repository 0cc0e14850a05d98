// The composer against the real controller over a fake client: drafts, modes, keys, attachments.

import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, vi, beforeEach, describe, expect, it } from "vitest";
import type { Transcript } from "../api/types";
import type { Controller } from "../controller";
import { FakeApi, failure, session } from "../controller/testing/fakeApi";
import { ControllerProvider } from "../store/react";
import type { Route } from "../store/routes";
import { TooltipProvider } from "../ui";
import { Composer, type ComposerProps } from "./Composer";
import { bootOnRoute, installPageStubs } from "./testing/fixtures";

// Menus and dialogs mount slowly on a loaded machine; the first test also pays for the imports.
vi.setConfig({ testTimeout: 20_000 });

beforeAll(() => {
  installPageStubs();
  URL.createObjectURL = () => "blob:test";
  URL.revokeObjectURL = () => {};
  // jsdom loads no images: decode every one as 64 by 48
  window.Image = class {
    naturalWidth = 64;
    naturalHeight = 48;
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    set src(_url: string) {
      queueMicrotask(() => this.onload?.());
    }
  } as unknown as typeof Image;
});

beforeEach(() => localStorage.clear());
afterEach(cleanup);

const transcript = (): Transcript => ({ events: [], pending: { approvals: [], userInputs: [] }, msp: null, lastSeq: 0 });

async function boot(api: FakeApi, route: Route, prefs: Record<string, unknown> = { provider: "muse" }) {
  api
    .on("listProjects", () => [{ cwd: "/srv/app", displayName: "app", pinned: false }])
    .on("listSessions", () => [session("m1"), session("m2"), session("codex:c1")])
    .on("loadTranscript", () => transcript())
    .on("sendTurn", () => ({ turnId: "t1", disposition: "started" }))
    .on("interruptTurn", () => undefined)
    .on("listSkills", () => ({ skills: [], error: null }));
  return bootOnRoute(api, route, prefs);
}

const base: ComposerProps = {
  sessionId: "m1",
  cwd: "/srv/app",
  chat: false,
  image: false,
  running: false,
  readOnly: false,
  variant: "thread",
  autoFocus: false,
};

function mount(c: Controller, props: Partial<ComposerProps> = {}) {
  const ui = (p: Partial<ComposerProps>) => (
    <ControllerProvider controller={c}>
      <TooltipProvider>
        <Composer {...base} {...p} />
      </TooltipProvider>
    </ControllerProvider>
  );
  const view = render(ui(props));
  return { ...view, update: (p: Partial<ComposerProps>) => view.rerender(ui({ ...props, ...p })) };
}

const field = () => screen.getByLabelText<HTMLTextAreaElement>(/^Message/, { selector: "textarea" });
const type = (text: string) => fireEvent.change(field(), { target: { value: text, selectionStart: text.length } });
const enter = (init: KeyboardEventInit = {}) => fireEvent.keyDown(field(), { key: "Enter", ...init });
const sent = (api: FakeApi) => api.callsOf("sendTurn") as Array<[string, string, Record<string, unknown>]>;
const toasts = (c: Controller) => c.state.toasts.map((t) => t.title);

describe("drafts", () => {
  it("keep per key across a remount and a thread switch", async () => {
    const c = await boot(new FakeApi(), { kind: "thread", sessionId: "m1" });
    const first = mount(c);
    type("half a thought");
    expect(localStorage.getItem("varquel.draft.m1")).toBe("half a thought");
    first.update({ sessionId: "m2" });
    expect(field().value).toBe("");
    first.update({ sessionId: "m1" });
    expect(field().value).toBe("half a thought");
    first.unmount();
    mount(c);
    expect(field().value).toBe("half a thought");
  });

  it("takes a text and files handed to its key, once", async () => {
    const c = await boot(new FakeApi(), { kind: "thread", sessionId: "m1" });
    mount(c);
    act(() =>
      c.update((s) => ({
        ...s,
        draftHandoff: {
          key: "m1",
          text: "first message that failed",
          attachments: [{ name: "a.txt", mediaType: "text/plain", base64: "aGk=" }],
          previews: [{ name: "a.txt", mediaType: "text/plain", kind: "file", url: "" }],
        },
      })),
    );
    await waitFor(() => expect(field().value).toBe("first message that failed"));
    expect(screen.getByText("a.txt")).toBeTruthy();
    expect(screen.getByText("2 B")).toBeTruthy();
    expect(c.state.draftHandoff).toBeNull();
  });

  it("a new-thread composer keeps its draft under the project folder, and emptying removes it", async () => {
    const c = await boot(new FakeApi(), { kind: "new", cwd: "/srv/app" });
    mount(c, { sessionId: null, variant: "home" });
    type("x");
    expect(localStorage.getItem("varquel.draft.new:/srv/app")).toBe("x");
    type("");
    expect(localStorage.getItem("varquel.draft.new:/srv/app")).toBeNull();
  });
});

describe("sending", () => {
  it("Enter sends and empties; the same text sent again on purpose goes out again", async () => {
    const api = new FakeApi();
    const c = await boot(api, { kind: "thread", sessionId: "m1" });
    mount(c);
    type("hello");
    enter();
    expect(field().value).toBe("");
    await waitFor(() => expect(sent(api)).toHaveLength(1));
    type("hello");
    enter();
    await waitFor(() => expect(sent(api)).toHaveLength(2));
    expect(localStorage.getItem("varquel.draft.m1")).toBeNull();
  });

  it("a second Enter for one submission still on its way is refused", async () => {
    const api = new FakeApi();
    const c = await boot(api, { kind: "thread", sessionId: "m1" });
    const held = api.hold("sendTurn");
    mount(c);
    type("once");
    const textarea = field();
    act(() => {
      fireEvent.keyDown(textarea, { key: "Enter" });
      fireEvent.keyDown(textarea, { key: "Enter" });
    });
    await waitFor(() => expect(held).toHaveLength(1));
    expect(sent(api)).toHaveLength(1);
  });

  it("while a turn runs: Enter queues, Ctrl+Enter steers, Esc on an empty field stops, Esc with text does not", async () => {
    const api = new FakeApi();
    const c = await boot(api, { kind: "thread", sessionId: "m1" });
    act(() => c.patchFold("m1", (f) => ({ ...f, activeTurnId: "t0" })));
    mount(c, { running: true });
    expect(field().placeholder).toMatch(/^Queue a follow-up, or press (Ctrl|Cmd)\+Enter to add it to this turn$/);
    type("later");
    enter();
    await waitFor(() => expect(sent(api)[0][2]).toMatchObject({ ifBusy: "queue" }));
    type("now");
    enter({ ctrlKey: true });
    await waitFor(() => expect(sent(api)[1][2]).toMatchObject({ ifBusy: "steer" }));
    type("keep");
    fireEvent.keyDown(field(), { key: "Escape" });
    expect(api.callsOf("interruptTurn")).toHaveLength(0);
    type("");
    fireEvent.keyDown(field(), { key: "Escape" });
    await waitFor(() => expect(api.callsOf("interruptTurn")).toHaveLength(1));
  });

  it("the main button sends, and in stop mode stops; a separate stop button stands beside text", async () => {
    const api = new FakeApi();
    const c = await boot(api, { kind: "thread", sessionId: "m1" });
    const view = mount(c);
    expect((screen.getByRole("button", { name: "Send message" }) as HTMLButtonElement).disabled).toBe(true);
    type("via button");
    fireEvent.click(screen.getByRole("button", { name: "Send message" }));
    await waitFor(() => expect(sent(api)).toHaveLength(1));
    view.update({ running: true });
    fireEvent.click(screen.getByRole("button", { name: "Stop the turn" }));
    await waitFor(() => expect(api.callsOf("interruptTurn")).toHaveLength(1));
    type("more");
    expect((screen.getByRole("button", { name: "Queue message" }) as HTMLButtonElement).disabled).toBe(false);
    expect(screen.getAllByRole("button", { name: "Stop the turn" })).toHaveLength(1);
  });

  it("ignores Enter while an input method composes", async () => {
    const api = new FakeApi();
    const c = await boot(api, { kind: "thread", sessionId: "m1" });
    mount(c);
    type("かな");
    enter({ isComposing: true } as KeyboardEventInit);
    enter({ keyCode: 229 } as KeyboardEventInit);
    expect(field().value).toBe("かな");
    expect(sent(api)).toHaveLength(0);
  });

  it("a failed send puts the text and the attachments back", async () => {
    const api = new FakeApi();
    const c = await boot(api, { kind: "thread", sessionId: "m1" });
    api.on("sendTurn", () => Promise.reject(failure("server unreachable", null, 0)));
    mount(c);
    fireEvent.change(screen.getByLabelText("Attach files", { selector: "input" }), {
      target: { files: [new File(["abc"], "notes.txt", { type: "text/plain" })] },
    });
    await screen.findByText("notes.txt");
    type("with a file");
    enter();
    await waitFor(() => expect(toasts(c)).toContain("Message not sent"));
    await waitFor(() => expect(field().value).toBe("with a file"));
    expect(screen.getByText("notes.txt")).toBeTruthy();
  });

  it("refuses everything when read-only", async () => {
    const c = await boot(new FakeApi(), { kind: "thread", sessionId: "m1" });
    mount(c, { readOnly: true });
    expect(field().disabled).toBe(true);
    expect(field().placeholder).toBe("Read-only while another Muse session has this thread open");
    expect((screen.getByLabelText("Attach files", { selector: "input" }) as HTMLInputElement).disabled).toBe(true);
  });
});

describe("shell and slash modes", () => {
  it("shows the shell line and runs the command in the project", async () => {
    const api = new FakeApi().on("runShellProxy", (_id: string, command: string) => ({
      id: "r1",
      command,
      output: "hi\n",
      exitCode: 0,
      durationMs: 3,
      truncated: false,
      at: 1,
    }));
    const c = await boot(api, { kind: "thread", sessionId: "m1" });
    mount(c);
    type("! echo hi");
    expect(screen.getByText(/Varquel runs this/).textContent).toBe("Varquel runs this in app; the output stays here until you send it to Muse");
    expect((screen.getByRole("button", { name: "Run command" }) as HTMLButtonElement).disabled).toBe(false);
    enter();
    await waitFor(() => expect(api.callsOf("runShellProxy")).toEqual([["m1", "echo hi"]]));
    type("! echo hi");
    enter();
    await waitFor(() => expect(api.callsOf("runShellProxy")).toHaveLength(2));
    expect(c.state.threads.m1.shellRuns).toHaveLength(1);
  });

  it("/mo: Enter runs /model at once, Tab fills it in", async () => {
    const api = new FakeApi();
    const c = await boot(api, { kind: "thread", sessionId: "m1" });
    mount(c);
    type("/mo");
    expect(screen.getByRole("listbox", { name: "Commands and skills" })).toBeTruthy();
    expect(field().getAttribute("aria-activedescendant")).toMatch(/-option-0$/);
    expect(screen.getAllByRole("option")[0].textContent).toContain("/model");
    fireEvent.keyDown(field(), { key: "Tab" });
    expect(field().value).toBe("/model ");
    type("/mo");
    enter();
    await waitFor(() => expect(c.state.picker).toEqual({ kind: "model" }));
    expect(sent(api)).toHaveLength(0);
  });

  it("arrows wrap, Escape closes the menu for the token and a new letter reopens it", async () => {
    const c = await boot(new FakeApi(), { kind: "thread", sessionId: "m1" });
    act(() => c.patchFold("m1", (f) => ({ ...f, activeTurnId: "t0" })));
    mount(c, { running: true });
    type("/");
    const options = () => screen.getAllByRole("option");
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    expect(options().at(-1)!.getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    expect(options()[0].getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(field(), { key: "Escape" });
    expect(screen.queryByRole("listbox")).toBeNull();
    type("/f");
    expect(screen.getByRole("listbox")).toBeTruthy();
  });

  it("an unknown command shows its row, and Enter sends the text as a plain prompt", async () => {
    const api = new FakeApi();
    const c = await boot(api, { kind: "thread", sessionId: "m1" });
    mount(c);
    type("/frobnicate");
    await waitFor(() => expect(screen.getByRole("option").textContent).toBe("No command named /frobnicateSend as a prompt"));
    enter();
    await waitFor(() => expect(sent(api)[0][1]).toBe("/frobnicate"));
  });

  it("has no command modes in a chat", async () => {
    const c = await boot(new FakeApi(), { kind: "chat" });
    mount(c, { sessionId: null, cwd: null, chat: true, variant: "home" });
    type("/mo");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(field().getAttribute("aria-label")).toBe("Message");
    expect(field().placeholder).toBe("Ask anything");
  });
});

describe("attachments", () => {
  const files = (n: number, type = "text/plain") => Array.from({ length: n }, (_, i) => new File([`f${i}`], `f${i}.txt`, { type }));
  const attach = (list: File[]) => fireEvent.change(screen.getByLabelText("Attach files", { selector: "input" }), { target: { files: list } });

  it("8 and then 5 keep 10, and the 3 left out are named in a toast", async () => {
    const c = await boot(new FakeApi(), { kind: "thread", sessionId: "m1" });
    mount(c);
    attach(files(8));
    await waitFor(() => expect(screen.getAllByRole("button", { name: /^Remove / })).toHaveLength(8));
    attach(files(5));
    await waitFor(() => expect(screen.getAllByRole("button", { name: /^Remove / })).toHaveLength(10));
    expect(toasts(c)).toContain("3 files were not attached");
    expect((screen.getByLabelText("Attach files", { selector: "input" }) as HTMLInputElement).disabled).toBe(true);
  });

  it("the image composer drops a GIF with a toast and attaches nothing", async () => {
    const c = await boot(new FakeApi(), { kind: "image" });
    mount(c, { sessionId: null, cwd: null, image: true, variant: "home" });
    attach([new File(["g"], "a.gif", { type: "image/gif" })]);
    await waitFor(() => expect(toasts(c)).toContain("Reference image skipped"));
    expect(screen.queryByRole("button", { name: /^Remove / })).toBeNull();
  });

  it("a pasted nameless image is attached as pasted-image.png with its size on the wire", async () => {
    const api = new FakeApi();
    const c = await boot(api, { kind: "thread", sessionId: "m1" });
    mount(c);
    const image = new File([new Uint8Array([1, 2, 3])], "", { type: "image/png" });
    fireEvent.paste(field(), { clipboardData: { files: [image], types: ["Files"] } });
    await screen.findByRole("button", { name: "Open pasted-image.png" });
    enter();
    await waitFor(() => expect(sent(api)).toHaveLength(1));
    expect(sent(api)[0][2].attachments).toEqual([{ name: "pasted-image.png", mediaType: "image/png", base64: "AQID", width: 64, height: 48 }]);
  });

  it("Escape closes an open image before anything else sees it, and then stops the turn", async () => {
    const api = new FakeApi();
    const c = await boot(api, { kind: "thread", sessionId: "m1" });
    act(() => c.patchFold("m1", (f) => ({ ...f, activeTurnId: "t0" })));
    mount(c, { running: true });
    fireEvent.paste(field(), { clipboardData: { files: [new File(["x"], "shot.png", { type: "image/png" })], types: ["Files"] } });
    fireEvent.click(await screen.findByRole("button", { name: "Open shot.png" }));
    expect(screen.getByRole("dialog", { name: "shot.png" })).toBeTruthy();
    fireEvent.keyDown(field(), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(api.callsOf("interruptTurn")).toHaveLength(0);
    fireEvent.keyDown(field(), { key: "Escape" });
    await waitFor(() => expect(api.callsOf("interruptTurn")).toHaveLength(1));
  });

  it("a dropped file is attached and removing it takes it away", async () => {
    const c = await boot(new FakeApi(), { kind: "thread", sessionId: "m1" });
    const { container } = mount(c);
    fireEvent.drop(container.firstElementChild!, { dataTransfer: { files: files(1), types: ["Files"] } });
    fireEvent.click(await screen.findByRole("button", { name: "Remove f0.txt" }));
    expect(screen.queryByText("f0.txt")).toBeNull();
  });
});
