// Sending, turns, shell runs, fork and compact, against a fake client with fake timers.

import { act, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Session, ShellRun, Transcript } from "../api/types";
import { memoryPlatform } from "../store/memoryPlatform";
import { ControllerProvider } from "../store/react";
import type { Route } from "../store/routes";
import { Controller, type SlashCommands } from "./Controller";
import { fenceFor, shellOutputMessage } from "./messages";
import { modelEntry } from "../catalog/testing";
import { FakeApi, failure, session, settle } from "./testing/fakeApi";
import { useDraftHandoff } from "./useDraftHandoff";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T10:00:00.000Z"));
});
afterEach(() => {
  vi.useRealTimers();
});


const sessions: Session[] = [
  session("codex:p1"),
  session("codex:chat1", { cwd: null, mode: "chat" }),
  session("antigravity:a1"),
  session("m1"),
];

function transcript(extra: Partial<Transcript> = {}): Transcript {
  return { events: [], pending: { approvals: [], userInputs: [] }, msp: null, lastSeq: 0, ...extra };
}

/** A booted controller with its projects and sessions listed, on the given route. */
async function ready(api: FakeApi, route?: Route): Promise<Controller> {
  api
    .on("listProjects", () => [{ cwd: "/srv/app", displayName: "app", pinned: false }])
    .on("listSessions", () => sessions)
    .on("loadTranscript", () => transcript());
  const c = new Controller(api.client, memoryPlatform());
  c.start();
  await settle();
  if (route) c.navigate(route);
  await settle();
  return c;
}

const echoes = (c: Controller, id: string) => c.state.threads[id].fold.echoes;
const toastTitles = (c: Controller) => c.state.toasts.map((t) => t.title);

describe("sending to a thread", () => {
  it.each([
    ["idle", {}, null, "sending", undefined, "started"],
    ["busy", {}, "t0", "queued", "queue", "queued"],
    ["busy, steering", { steer: true }, "t0", "steered", "steer", "steered"],
    ["idle but asked to queue", { queue: true }, null, "queued", "queue", "queued"],
  ] as const)("%s: echo, ifBusy and the settled disposition", async (_label, options, active, echoed, ifBusy, replied) => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("loadTranscript", () => transcript({ msp: { activeTurnId: active } }));
    c.openThread("codex:p1");
    await settle();
    const held = api.hold<{ turnId: string; disposition: string }>("sendTurn");
    const sent = c.send("  hello  ", options);
    await settle();
    expect(echoes(c, "codex:p1").map((e) => [e.text, e.disposition, e.turnId])).toEqual([["hello", echoed, null]]);
    expect(held[0].args[0]).toBe("codex:p1");
    expect(held[0].args[1]).toBe("hello");
    expect((held[0].args[2] as { ifBusy?: string }).ifBusy).toBe(ifBusy);
    held[0].resolve({ turnId: "t9", disposition: replied });
    expect(await sent).toBe(true);
    expect(echoes(c, "codex:p1").map((e) => [e.disposition, e.turnId])).toEqual([[replied, "t9"]]);
    const fold = c.state.threads["codex:p1"].fold;
    if (replied === "started") {
      expect(fold.activeTurnId).toBe("t9");
      expect(fold.turns.t9.startedAt).toBe(Date.now());
    } else {
      expect(fold.activeTurnId).toBe(active);
    }
  });

  it("the same send pressed twice while the first is on its way sends one request", async () => {
    const api = new FakeApi();
    const c = await ready(api, { kind: "thread", sessionId: "codex:p1" });
    const held = api.hold("sendTurn");
    const attachments = [{ name: "a.txt", mediaType: "text/plain", base64: "aGVsbG8=" }];
    const first = c.send("hi", { attachments });
    const second = c.send("hi", { attachments });
    await settle();
    expect(await second).toBe(true);
    expect(held).toHaveLength(1);
    held[0].resolve({ turnId: "t1", disposition: "started" });
    expect(await first).toBe(true);
    expect(echoes(c, "codex:p1")).toHaveLength(1);
  });

  it("a lost thread is reloaded and the message sent once more; a second loss shows the failure", async () => {
    const api = new FakeApi();
    const c = await ready(api, { kind: "thread", sessionId: "codex:p1" });
    const loads = api.callsOf("loadTranscript").length;
    let calls = 0;
    api.on("sendTurn", () => {
      if (++calls === 1) throw failure("not loaded", "sessionNotLoaded");
      return { turnId: "t1", disposition: "started" };
    });
    expect(await c.send("one")).toBe(true);
    expect(api.callsOf("sendTurn")).toHaveLength(2);
    expect(api.callsOf("loadTranscript")).toHaveLength(loads + 1);
    expect(c.state.toasts).toEqual([]);
    expect(echoes(c, "codex:p1").map((e) => e.turnId)).toEqual(["t1"]);

    api.on("sendTurn", () => {
      throw failure("still not loaded", "sessionStreamMismatch");
    });
    expect(await c.send("two")).toBe(false);
    expect(api.callsOf("sendTurn")).toHaveLength(4);
    expect(api.callsOf("loadTranscript")).toHaveLength(loads + 2);
    const toast = c.state.toasts.at(-1)!;
    expect([toast.tone, toast.title, toast.detail, toast.action?.label]).toEqual([
      "error",
      "Message not sent",
      "still not loaded",
      "Provider setup",
    ]);
    expect(echoes(c, "codex:p1").map((e) => e.text)).toEqual(["one"]);
    toast.action!.run();
    expect(c.state.route.kind).toBe("settings");
  });

  it("a read-only thread refuses with its reason", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("loadTranscript", () => transcript({ readOnly: true, readOnlyReason: "Open in a terminal." }));
    c.openThread("codex:p1");
    await settle();
    expect(await c.send("hi")).toBe(false);
    expect(c.state.toasts.at(-1)).toMatchObject({ title: "This thread is read-only here", detail: "Open in a terminal." });
    expect(api.names()).not.toContain("sendTurn");
  });

  it.each([
    ["an Antigravity default of xhigh is left out", "antigravity:a1", { effort: "xhigh" }, undefined],
    ["an Antigravity default of medium is sent", "antigravity:a1", { providerEfforts: { antigravity: "medium" } }, "medium"],
    ["a saved Auto wins over the current effort", "codex:p1", { effort: "high", providerEfforts: { codex: null } }, undefined],
    ["the current provider's effort", "codex:p1", { effort: "high" }, "high"],
  ] as const)("effort: %s", async (_label, id, prefs, expected) => {
    const api = new FakeApi().on("sendTurn", () => ({ turnId: "t1", disposition: "started" }));
    const c = await ready(api, { kind: "thread", sessionId: id });
    c.setPrefs({ provider: id.split(":")[0] as "codex", ...prefs });
    await c.send("go");
    expect((api.callsOf("sendTurn")[0][2] as { reasoningEffort?: string }).reasoningEffort).toBe(expected);
  });
});

describe("where a message goes", () => {
  it.each([
    ["home starts a general chat", { kind: "home" }, null, "chat", {}],
    ["a new-thread page starts a project thread", { kind: "new", cwd: "/srv/app" }, "/srv/app", "project", {}],
    [
      "the image page starts an image thread with the preferred provider and model",
      { kind: "image" },
      null,
      "image",
      { provider: "openrouter", modelId: "img-1" },
    ],
  ] as const)("%s", async (_label, route, cwd, mode, chosen) => {
    const image: { provider?: string; modelId?: string } = chosen;
    const api = new FakeApi()
      .on("startSession", (_cwd: string | null, options: Record<string, unknown>) => session("codex:n1", { cwd: _cwd, mode: String(options.mode) }))
      .on("sendTurn", () => ({ turnId: "t1", disposition: "started" }))
      .on("listModels", () => [{ modelId: "img-1", displayLabel: "Img", description: null, isDefault: false, isActive: false, contextLimit: null, outputLimit: null, cost: null, contributor: false }]);
    const c = await ready(api, route as Route);
    c.setPrefs({ imageProvider: "openrouter", imageModelId: "img-1" });
    await settle();
    expect(await c.send("draw a fox")).toBe(true);
    expect(api.callsOf("startSession")).toEqual([
      [cwd, { mode, provider: image.provider ?? "codex", approvalMode: "onRequest", ...(image.modelId ? { modelId: image.modelId } : {}) }],
    ]);
    expect(api.callsOf("sendTurn")[0].slice(0, 2)).toEqual(["codex:n1", "draw a fox"]);
    expect(c.state.route).toEqual({ kind: "thread", sessionId: "codex:n1" });
    expect(c.state.threads["codex:n1"].load).toBe("ready");
    if (cwd) expect(c.state.prefs.lastProject).toBe(cwd);
  });

  it("the image page without a usable hosted image model asks for one and starts nothing", async () => {
    const api = new FakeApi();
    const c = await ready(api, { kind: "image" });
    c.setPrefs({ imageProvider: "quorvex", imageModelId: "gone" });
    expect(await c.send("draw")).toBe(false);
    expect(c.state.toasts.at(-1)).toMatchObject({
      title: "Choose an image model",
      detail: "Select an available Quorvex image model before generating.",
    });
    expect(api.names()).not.toContain("startSession");
  });

  it.each([
    ["on the image page", { kind: "image" }, "startSession"],
    ["in an image thread", { kind: "thread", sessionId: "openrouter:i1" }, "sendTurn"],
  ] as const)("a send %s right after the route changed waits for the model list instead of refusing", async (_label, route, call) => {
    const imageThread = session("openrouter:i1", { cwd: null, mode: "image", modelId: "img-1" });
    let arrive: () => void = () => {};
    const api = new FakeApi()
      .on("startSession", () => session("openrouter:n1", { cwd: null, mode: "image" }))
      .on("sendTurn", () => ({ turnId: "t1", disposition: "started" }))
      .on("listModels", () => new Promise((resolve) => (arrive = () => resolve([modelEntry("img-1")]))));
    const c = await ready(api);
    c.setPrefs({ imageProvider: "openrouter", imageModelId: "img-1" });
    api.on("listSessions", () => [...sessions, imageThread]);
    await c.refresh();
    c.navigate(route as Route);
    const sent = c.send("draw a fox");
    await settle();
    expect(api.names()).not.toContain(call);
    arrive();
    expect(await sent).toBe(true);
    expect(api.callsOf(call)).toHaveLength(1);
    expect(toastTitles(c)).not.toContain("Choose an image model");
  });

  it("a Muse project thread starts in the provider's default mode; a codex one only in promptUnmatched", async () => {
    const api = new FakeApi().on("startSession", () => session("x1")).on("sendTurn", () => ({ turnId: "t", disposition: "started" }));
    const c = await ready(api, { kind: "new", cwd: "/srv/app" });
    c.setPrefs({ provider: "muse", defaultMode: "denyUnmatched" });
    await c.send("a");
    c.navigate({ kind: "new", cwd: "/srv/app" });
    c.setPrefs({ provider: "codex", defaultMode: "denyUnmatched", providerModes: {} });
    await c.send("b");
    c.navigate({ kind: "new", cwd: "/srv/app" });
    c.setPrefs({ defaultMode: "promptUnmatched" });
    await c.send("c");
    expect(api.callsOf("startSession").map((a) => (a[1] as { approvalMode: string }).approvalMode)).toEqual([
      "denyUnmatched",
      "onRequest",
      "promptUnmatched",
    ]);
  });

  it.each([
    ["runs a ! command in a project thread", "codex:p1", "!  ls -la ", {}, "shell", "ls -la"],
    ["sends a ! text in a general chat as a message", "codex:chat1", "! ls", {}, "message", "! ls"],
    ["sends a ! text sent raw as a message", "codex:p1", "!ls", { raw: true }, "message", "!ls"],
    ["sends a lone ! as a message", "codex:p1", "!", {}, "message", "!"],
  ] as const)("%s", async (_label, id, text, options, kind, sent) => {
    const run: ShellRun = { id: "r1", command: "ls -la", output: "x", exitCode: 0, durationMs: 3, truncated: false, at: 1 };
    const api = new FakeApi().on("runShellProxy", () => run).on("sendTurn", () => ({ turnId: "t1", disposition: "started" }));
    const c = await ready(api, { kind: "thread", sessionId: id });
    expect(await c.send(text, options)).toBe(true);
    if (kind === "shell") {
      expect(api.callsOf("runShellProxy")).toEqual([[id, sent]]);
      expect(api.names()).not.toContain("sendTurn");
    } else {
      expect(api.callsOf("sendTurn")[0][1]).toBe(sent);
      expect(api.names()).not.toContain("runShellProxy");
    }
  });

  it("a / text goes to the slash commands when they are attached, and is sent as a message without them", async () => {
    const api = new FakeApi().on("sendTurn", () => ({ turnId: "t1", disposition: "started" }));
    const c = await ready(api, { kind: "thread", sessionId: "codex:p1" });
    c.attachSlash(null);
    expect(await c.send("/compact")).toBe(true);
    expect(api.callsOf("sendTurn")[0][1]).toBe("/compact");
    const ran: string[] = [];
    const slash: SlashCommands = {
      parse: (text) => (text.startsWith("/") ? { name: text.slice(1), args: "" } : null),
      resolves: async () => true,
      run: async (text, parsed, options) => {
        ran.push(`${text}|${parsed.name}|${options.queue ?? false}|${options.sessionId ?? ""}`);
        return true;
      },
    };
    c.attachSlash(slash);
    expect(await c.send("/compact")).toBe(true);
    expect(await c.retryTurn("codex:p1", "/fork", { queue: true })).toBe(true);
    expect(ran).toEqual(["/compact|compact|false|", "/fork|fork|true|codex:p1"]);
    expect(api.callsOf("sendTurn")).toHaveLength(1);
  });
});

describe("the first message of a new thread", () => {
  function Composer({ composerKey }: { composerKey: string }) {
    const [text, setText] = useState("");
    const [files, setFiles] = useState(0);
    useDraftHandoff(composerKey, (draft) => {
      setText(draft.text);
      setFiles(draft.attachments?.length ?? 0);
    });
    return <output data-testid="composer">{`${text}|${files}`}</output>;
  }

  it("when it fails, reaches the new thread's composer even though that composer is already mounted", async () => {
    const api = new FakeApi()
      .on("startSession", () => session("codex:n1"))
      .on("sendTurn", () => {
        throw failure("model unavailable", null, 503);
      });
    const c = await ready(api, { kind: "new", cwd: "/srv/app" });
    render(
      <ControllerProvider controller={c}>
        <Composer composerKey="codex:n1" />
      </ControllerProvider>,
    );
    expect(screen.getByTestId("composer").textContent).toBe("|0");
    const attachments = [{ name: "a.txt", mediaType: "text/plain", base64: "eA==" }];
    let result: boolean | undefined;
    await act(async () => {
      result = await c.send("fix the bug", { attachments });
    });
    expect(result).toBe(true);
    expect(screen.getByTestId("composer").textContent).toBe("fix the bug|1");
    expect(c.state.draftHandoff).toBeNull();
    expect(toastTitles(c)).toEqual(["Message not sent"]);
    expect(c.state.route).toEqual({ kind: "thread", sessionId: "codex:n1" });
  });

  it("a thread that cannot be created toasts with the provider setup action and keeps the route", async () => {
    const api = new FakeApi().on("startSession", () => {
      throw failure("no provider");
    });
    const c = await ready(api, { kind: "chat" });
    expect(await c.send("hi")).toBe(false);
    expect(c.state.toasts.at(-1)).toMatchObject({ title: "Could not start a thread", detail: "no provider" });
    expect(c.state.toasts.at(-1)!.action!.label).toBe("Provider setup");
    expect(c.state.route.kind).toBe("chat");
    expect(c.state.busy).toEqual({});
  });

  it("a continuation starts with its provider and model, asks before acting, and remembers its source", async () => {
    const api = new FakeApi().on("startSession", () => session("openrouter:n3")).on("sendTurn", () => ({ turnId: "t1", disposition: "started" }));
    const c = await ready(api, { kind: "thread", sessionId: "codex:p1" });
    c.setPrefs({ defaultMode: "allowAll" });
    const ok = await c.startThread(
      "/srv/app",
      "carry on",
      (id) => c.sendToThread(id, "carry on"),
      {},
      { provider: "openrouter", modelId: "or-1", sourceId: "codex:p1" },
    );
    expect(ok).toBe(true);
    expect(api.callsOf("startSession")).toEqual([
      ["/srv/app", { mode: "project", provider: "openrouter", approvalMode: "onRequest", modelId: "or-1" }],
    ]);
    const { provider, defaultModelId, continuations } = c.state.prefs;
    expect({ provider, defaultModelId, continuations }).toEqual({
      provider: "openrouter",
      defaultModelId: "or-1",
      continuations: { "openrouter:n3": "codex:p1" },
    });
    expect(c.state.threads["openrouter:n3"].fold.meta).toMatchObject({ modelId: "or-1", approvalMode: "onRequest" });
  });

  it("a draft for another composer waits for it; takeDraftHandoff gives it once", async () => {
    const c = await ready(new FakeApi());
    c.prefillComposer("s9", "keep working");
    expect(c.takeDraftHandoff("s8")).toBeNull();
    expect(c.takeDraftHandoff("s9")).toEqual({ text: "keep working" });
    expect(c.takeDraftHandoff("s9")).toBeNull();
  });
});

describe("turns", () => {
  it("stop interrupts the active turn once at a time and reports failures", async () => {
    const api = new FakeApi();
    const c = await ready(api);
    api.on("loadTranscript", () => transcript({ msp: { activeTurnId: "t5" } }));
    c.openThread("codex:p1");
    await settle();
    const held = api.hold("interruptTurn");
    const first = c.stop("codex:p1");
    expect(await c.stop("codex:p1")).toBe(false);
    await settle();
    held[0].reject(failure("too late"));
    expect(await first).toBe(false);
    expect(held.map((h) => h.args)).toEqual([["codex:p1", "t5"]]);
    expect(c.state.toasts.at(-1)).toMatchObject({ title: "Could not stop the turn", detail: "too late" });
    expect(c.state.busy).toEqual({});
  });

  it("unqueueing a queued message before its turn id came waits for it and unqueues it on the server", async () => {
    const api = new FakeApi().on("unqueueTurn", () => undefined);
    const c = await ready(api);
    api.on("loadTranscript", () => transcript({ msp: { activeTurnId: "t0" } }));
    c.openThread("codex:p1");
    await settle();
    const held = api.hold("sendTurn");
    void c.send("later");
    void c.send("much later");
    await settle();
    const [first, second] = echoes(c, "codex:p1");
    const unqueued = c.unqueue("codex:p1", first);
    const tooLate = c.unqueue("codex:p1", second);
    await settle();
    expect(api.names()).not.toContain("unqueueTurn");
    held[0].resolve({ turnId: "q1", disposition: "queued" });
    held[1].resolve({ turnId: "q2", disposition: "started" });
    expect(await unqueued).toBe(true);
    expect(await tooLate).toBe(false);
    expect(api.callsOf("unqueueTurn")).toEqual([["codex:p1", "q1"]]);
    expect(echoes(c, "codex:p1").map((e) => e.text)).toEqual(["much later"]);
    expect(toastTitles(c)).toEqual(["That message already started"]);
  });

  it("unqueueing a message with a turn id asks the server; a refusal keeps the echo", async () => {
    const api = new FakeApi().on("sendTurn", () => ({ turnId: "q1", disposition: "queued" }));
    const c = await ready(api);
    api.on("loadTranscript", () => transcript({ msp: { activeTurnId: "t0" } }));
    c.openThread("codex:p1");
    await settle();
    await c.send("later");
    api.on("unqueueTurn", () => {
      throw failure("turn already running");
    });
    expect(await c.unqueue("codex:p1", echoes(c, "codex:p1")[0])).toBe(false);
    expect(echoes(c, "codex:p1")).toHaveLength(1);
    expect(c.state.toasts.at(-1)).toMatchObject({ tone: "info", title: "That message already started", detail: "turn already running" });
  });

  it("dismissing a turn error hides it and keeps only the last 300 dismissals", async () => {
    const api = new FakeApi();
    const c = await ready(api, { kind: "thread", sessionId: "codex:p1" });
    c.patchFold("codex:p1", (fold) => ({
      ...fold,
      turns: { t1: { turnId: "t1", terminal: "failed", error: { kind: "x", message: "boom", retryable: true } } },
    }));
    c.setPrefs({ dismissedTurnErrors: Array.from({ length: 300 }, (_, i) => `s:${i}`) });
    c.dismissTurnError("codex:p1", "t1");
    c.dismissTurnError("codex:p1", "t1");
    c.dismissTurnError("codex:p1", null);
    const list = c.state.prefs.dismissedTurnErrors;
    expect([list.length, list[0], list.at(-1)]).toEqual([300, "s:1", "codex:p1:t1"]);
    expect(c.state.threads["codex:p1"].fold.turns.t1).toEqual({ turnId: "t1", terminal: "failed", dismissed: true });
  });
});

describe("shell runs", () => {
  const run: ShellRun = { id: "r1", command: "ls", output: "a\n", exitCode: 0, durationMs: 3, truncated: false, at: 1 };

  it("one run arriving as the proxy's reply and as a stream message is kept once; a second run waits its turn", async () => {
    const api = new FakeApi();
    const c = await ready(api, { kind: "thread", sessionId: "codex:p1" });
    const held = api.hold<ShellRun>("runShellProxy");
    const first = c.runShell("ls");
    expect(await c.runShell("pwd")).toBe(false);
    await settle();
    api.emit({ type: "shell-run", sessionId: "codex:p1", run });
    held[0].resolve(run);
    expect(await first).toBe(true);
    api.emit({ type: "shell-run", sessionId: "codex:p1", run });
    api.emit({ type: "shell-run", sessionId: "codex:p1", run: { ...run, id: "r2" } });
    expect(c.state.threads["codex:p1"].shellRuns.map((r) => r.id)).toEqual(["r1", "r2"]);
    expect(held).toHaveLength(1);
  });

  it("a failed run toasts; outside a thread a ! text starts a project thread and runs there", async () => {
    const api = new FakeApi().on("runShellProxy", () => {
      throw failure("no shell");
    });
    const c = await ready(api, { kind: "thread", sessionId: "codex:p1" });
    expect(await c.send("!ls")).toBe(false);
    expect(c.state.toasts.at(-1)).toMatchObject({ title: "Command not run", detail: "no shell" });

    api.on("runShellProxy", () => run).on("startSession", () => session("codex:n2"));
    c.navigate({ kind: "new", cwd: "/srv/app" });
    expect(await c.send("!ls")).toBe(true);
    expect(api.callsOf("runShellProxy").at(-1)).toEqual(["codex:n2", "ls"]);
    expect(c.state.threads["codex:n2"].shellRuns).toEqual([run]);
  });

  it("sharing a run's output fences command and output beyond their longest run of backticks", async () => {
    const api = new FakeApi().on("sendTurn", () => ({ turnId: "t1", disposition: "started" }));
    const c = await ready(api, { kind: "thread", sessionId: "codex:p1" });
    await c.sendShellOutput("codex:p1", { ...run, command: "echo '````'", output: "  done \n", exitCode: 2 });
    const [, text, options] = api.callsOf("sendTurn")[0] as [string, string, { displayText: string }];
    expect(text).toBe(
      ["I ran this in the workspace (exit 2):", "", "`````sh", "echo '````'", "`````", "", "Its output:", "", "`````", "done", "`````"].join("\n"),
    );
    expect(options.displayText).toBe("Shared the output of `echo '````'`");
  });

  it.each([
    ["plain texts", ["ls", "ok"], 3],
    ["five backticks in the output", ["cat x", "a `````b"], 6],
    ["four backticks in the command only", ["echo ````", "ok"], 5],
  ])("fence: %s", (_label, texts, length) => {
    expect(fenceFor(...texts)).toBe("`".repeat(length));
  });

  it("asking the agent to run a command fences it beyond its own backticks", async () => {
    const api = new FakeApi().on("sendTurn", () => ({ turnId: "t1", disposition: "started" }));
    const c = await ready(api, { kind: "thread", sessionId: "codex:p1" });
    expect(await c.askToRun("codex:p1", "echo ```")).toBe(true);
    expect(api.callsOf("sendTurn")[0].slice(1)).toEqual([
      [
        "Run this with your shell tool and show me the output:",
        "",
        "````sh",
        "echo ```",
        "````",
        "",
        "That failure came from Varquel's `!` path, not from your tools: your own shell works here.",
      ].join("\n"),
      {},
    ]);
  });

  it("an empty output and an unknown exit code read as such", () => {
    const { text } = shellOutputMessage({ command: "true", output: " \n", exitCode: null });
    expect(text.split("\n")[0]).toBe("I ran this in the workspace (exit unknown):");
    expect(text).toContain("```\n(no output)\n```");
  });
});

describe("deciding approvals", () => {
  const request = {
    approvalId: "ap1",
    sessionId: "codex:p1",
    currentRequirementId: "rq1",
    availableChoices: [
      { choiceId: "yes", decision: "approved" },
      { choiceId: "no", decision: "denied" },
    ],
  };

  it.each([
    ["already resolved", "approvalAlreadyResolved", false, []],
    ["stale requirement", "approvalRequirementStale", true, ["info", "The request changed", "Review the updated request and decide again."]],
    ["any other failure", null, true, ["error", "Decision not sent", "refused"]],
  ] as const)("a decision that fails as %s", async (_label, kind, restored, toast) => {
    const api = new FakeApi().on("loadTranscript", () => transcript({ pending: { approvals: [request] } }));
    const c = await ready(api, { kind: "thread", sessionId: "codex:p1" });
    const held = api.hold("decideApproval");
    const decided = c.decide(request, "no");
    await c.decide(request, "no"); // a second click while the first is on its way does nothing
    const fold = () => c.state.threads["codex:p1"].fold;
    expect(Object.keys(fold().approvals)).toEqual([]);
    expect(fold().resolved.ap1).toEqual({ decision: "denied", resolvedBy: "user" });
    await settle();
    expect(held).toHaveLength(1);
    held[0].reject(failure("refused", kind));
    await decided;
    expect(Object.keys(fold().approvals)).toEqual(restored ? ["ap1"] : []);
    expect("ap1" in fold().resolved).toBe(!restored);
    const last = c.state.toasts.at(-1);
    expect(last ? [last.tone, last.title, last.detail] : []).toEqual(toast);
    expect(c.state.busy).toEqual({});
  });
});

describe("fork and compact", () => {
  it("fork opens the new thread; failures name the boundary problem or give the message", async () => {
    const api = new FakeApi().on("forkSession", () => session("codex:f1"));
    const c = await ready(api, { kind: "thread", sessionId: "codex:p1" });
    expect(await c.fork("codex:p1")).toBe(true);
    expect(c.state.route).toEqual({ kind: "thread", sessionId: "codex:f1" });
    expect(c.state.toasts.at(-1)).toMatchObject({ tone: "success", title: "Forked into a new thread", detail: "The original thread stays as it was." });
    for (const [kind, detail] of [
      ["forkBoundaryInvalid", "Muse could not find a point in this thread to fork it at."],
      [null, "fork refused"],
    ] as const) {
      api.on("forkSession", () => {
        throw failure("fork refused", kind);
      });
      expect(await c.fork("codex:p1")).toBe(false);
      expect(c.state.toasts.at(-1)).toMatchObject({ tone: "error", title: "Could not fork the thread", detail });
    }
  });

  it.each([
    ["no_compactable_history", "There is no earlier history to summarize."],
    ["too_few_turns", "Too few turns"],
    [null, undefined],
  ])("compact with the no-op reason %s", async (reason, detail) => {
    const api = new FakeApi().on("compact", () => ({ noop: true, reason }));
    const c = await ready(api);
    expect(await c.compact("codex:p1")).toBe(false);
    const toast = c.state.toasts.at(-1)!;
    expect([toast.tone, toast.title, toast.detail]).toEqual(["info", "Nothing to compact yet", detail]);
  });

  it("compact that starts toasts and retries the text queued behind it; a failure toasts", async () => {
    const api = new FakeApi().on("compact", () => ({ noop: false, reason: null })).on("sendTurn", () => ({ turnId: "t2", disposition: "queued" }));
    const c = await ready(api, { kind: "thread", sessionId: "codex:p1" });
    expect(await c.compactAndRetry("codex:p1", "try again")).toBe(true);
    expect(c.state.toasts.at(-1)).toMatchObject({ title: "Compacting context" });
    expect(api.callsOf("sendTurn")[0].slice(1)).toEqual(["try again", { ifBusy: "queue" }]);
    api.on("compact", () => {
      throw failure("busy");
    });
    expect(await c.compact("codex:p1")).toBe(false);
    expect(c.state.toasts.at(-1)).toMatchObject({ tone: "error", title: "Could not compact the context", detail: "busy" });
  });

  it("a fresh thread without text opens the matching empty page", async () => {
    const c = await ready(new FakeApi());
    c.upsertSession(session("openrouter:i1", { cwd: null, mode: "image", modelId: "img-2" }));
    expect(await c.freshThread("openrouter:i1")).toBe(true);
    expect([c.state.route.kind, c.state.prefs.imageProvider, c.state.prefs.imageModelId]).toEqual(["image", "openrouter", "img-2"]);
    expect(await c.freshThread("codex:p1")).toBe(true);
    expect(c.state.route).toEqual({ kind: "new", cwd: "/srv/app" });
    c.upsertSession(session("codex:lost", { cwd: null }));
    expect(await c.freshThread("codex:lost")).toBe(false);
    expect(c.state.toasts.at(-1)).toMatchObject({ title: "Could not start a new thread" });
  });
});
