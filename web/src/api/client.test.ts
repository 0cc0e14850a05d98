// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient, type EventSourceLike } from "./client";
import type { DaemonConnection } from "./connection";
import { VarquelError, errorKind, errorMessage } from "./errors";
import type { StreamMessage } from "./types";

interface Call {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
  credentials: string | undefined;
  signal: AbortSignal;
}

type Reply = { status: number; body?: string } | "hang" | "fail";

function fakeFetch(reply: (call: Call) => Reply = () => ({ status: 200, body: "{}" })) {
  const calls: Call[] = [];
  const impl = (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const call: Call = {
      url: String(input),
      method: init?.method ?? "GET",
      headers: (init?.headers ?? {}) as Record<string, string>,
      body: typeof init?.body === "string" ? JSON.parse(init.body) : undefined,
      credentials: init?.credentials,
      signal: init!.signal!,
    };
    calls.push(call);
    const r = reply(call);
    if (r === "fail") return Promise.reject(new TypeError("Failed to fetch"));
    if (r === "hang") {
      return new Promise((_, reject) => call.signal.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))));
    }
    return Promise.resolve({ status: r.status, text: async () => r.body ?? "" } as Response);
  };
  return { calls, impl: impl as typeof fetch };
}

function client(reply?: (call: Call) => Reply, conn: DaemonConnection = { base: "", token: "tok" }) {
  const f = fakeFetch(reply);
  return { api: new ApiClient({ connection: () => conn, fetch: f.impl }), calls: f.calls };
}

describe("request wrapper", () => {
  it("sends the bearer token, JSON body and same-origin credentials", async () => {
    const { api, calls } = client(() => ({ status: 200, body: '{"projects":[{"cwd":"/p"}]}' }));
    await expect(api.listProjects()).resolves.toEqual([{ cwd: "/p" }]);
    await api.setPinned("/p", true);
    expect(calls[0]).toMatchObject({ url: "/api/projects", method: "GET", credentials: "same-origin", body: undefined });
    expect(calls[0].headers).toEqual({ authorization: "Bearer tok" });
    expect(calls[1]).toMatchObject({ method: "PATCH", body: { cwd: "/p", pinned: true } });
    expect(calls[1].headers).toEqual({ authorization: "Bearer tok", "content-type": "application/json" });
  });

  it("without a token sends no authorization; a daemon base prefixes paths and includes credentials", async () => {
    const { api, calls } = client(undefined, { base: "https://d.example:3127", token: null });
    await api.probeEnvironment(true);
    expect(calls[0]).toMatchObject({ url: "https://d.example:3127/api/env?refresh=1", credentials: "include", headers: {} });
  });

  it.each([
    [500, "", "GET /api/projects failed with 500.", null],
    [409, '{"error":"Already there","kind":"conflict"}', "Already there", "conflict"],
    [404, '{"error":7,"kind":3}', "GET /api/projects failed with 404.", null],
    [502, "<html>bad gateway</html>", "GET /api/projects failed with 502.", null],
  ])("status %i with body %j fails with its message and kind", async (status, body, message, kind) => {
    const { api } = client(() => ({ status, body }));
    const error = await api.listProjects().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(VarquelError);
    expect(error).toMatchObject({ name: "VarquelError", message, status, kind });
    expect(errorKind(error)).toBe(kind);
  });

  it("keeps the query of the path in the fallback message", async () => {
    const { api } = client(() => ({ status: 400 }));
    await expect(api.hideProject("/a b")).rejects.toMatchObject({ message: "DELETE /api/projects?cwd=%2Fa%20b failed with 400." });
  });

  it.each([
    [204, ""],
    [200, ""],
    [200, "not json"],
  ])("status %i with body %j returns null", async (status, body) => {
    const { api } = client(() => ({ status, body }));
    await expect(api.apiRequest("GET", "/api/x")).resolves.toBeNull();
  });

  it("an unreachable server gives status 0 and the not-reachable message", async () => {
    const { api } = client(() => "fail");
    await expect(api.listSessions()).rejects.toMatchObject({
      status: 0,
      kind: null,
      message: "The local Varquel server is not reachable. Is it still running?",
    });
  });

  describe("time-outs", () => {
    beforeEach(() => vi.useFakeTimers());
    afterEach(() => vi.useRealTimers());

    it("60 s without a reply head gives the took-too-long error", async () => {
      const { api } = client(() => "hang");
      const result = api.listProjects().catch((e: unknown) => e);
      await vi.advanceTimersByTimeAsync(59_999);
      await vi.advanceTimersByTimeAsync(1);
      expect(await result).toMatchObject({ status: 0, message: "The local Varquel server took too long to answer." });
    });

    it("the shell proxy waits up to 150 s", async () => {
      const { api, calls } = client(() => "hang");
      let settled = false;
      const result = api.runShellProxy("codex:1", "ls").catch((e: unknown) => ((settled = true), e));
      await vi.advanceTimersByTimeAsync(149_000);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(await result).toMatchObject({ status: 0, message: "The local Varquel server took too long to answer." });
      expect(calls[0]).toMatchObject({ url: "/api/sessions/codex%3A1/shell-proxy", body: { command: "ls" } });
    });

    it("a reply within the time leaves no timer behind", async () => {
      const { api } = client();
      await api.discover();
      expect(vi.getTimerCount()).toBe(0);
    });
  });

  it("errorMessage reads any error and stringifies other values", () => {
    expect(errorMessage(new Error("x"))).toBe("x");
    expect(errorMessage({ message: "m" })).toBe("m");
    expect(errorMessage(42)).toBe("42");
    expect(errorKind(new Error("x"))).toBeNull();
  });
});

describe("ApiClient methods", () => {
  type Row = [string, (api: ApiClient) => Promise<unknown>, string, string, unknown];
  const rows: Row[] = [
    ["listModels plain", (a) => a.listModels(), "GET", "/api/models", undefined],
    ["listModels session wins", (a) => a.listModels("s/1", "codex", true), "GET", "/api/models?sessionId=s%2F1&mode=image", undefined],
    ["listModels provider", (a) => a.listModels(null, "quorvex"), "GET", "/api/models?provider=quorvex", undefined],
    ["listProviders refresh", (a) => a.listProviders(true), "GET", "/api/providers?refresh=true", undefined],
    ["listSessions archived", (a) => a.listSessions({ archived: true }), "GET", "/api/sessions?archived=1", undefined],
    ["usage", (a) => a.usage(30), "GET", "/api/usage?days=30", undefined],
    ["usage without days", (a) => a.usage(), "GET", "/api/usage", undefined],
    ["usage of 0 days", (a) => a.usage(0), "GET", "/api/usage", undefined],
    ["addProject", (a) => a.addProject("/p"), "POST", "/api/projects", { cwd: "/p", create: false }],
    ["addProject create", (a) => a.addProject("/p", { create: true }), "POST", "/api/projects", { cwd: "/p", create: true }],
    ["cloneProject", (a) => a.cloneProject("u", "/p"), "POST", "/api/projects/clone", { url: "u", path: "/p" }],
    ["listDirectory", (a) => a.listDirectory("C:\\x y"), "GET", "/api/fs/list?path=C%3A%5Cx%20y", undefined],
    ["revealPath", (a) => a.revealPath("/p"), "POST", "/api/fs/reveal", { path: "/p" }],
    ["setProjectOrder", (a) => a.setProjectOrder(["/a", "/b"]), "PATCH", "/api/projects/order", { cwds: ["/a", "/b"] }],
    ["discover all", (a) => a.discover(), "POST", "/api/discover", {}],
    ["discover one", (a) => a.discover("/p"), "POST", "/api/discover", { cwd: "/p" }],
    [
      "startSession",
      (a) => a.startSession(null, { modelId: "m", mode: "chat" }),
      "POST",
      "/api/sessions",
      { cwd: null, modelId: "m", mode: "chat" },
    ],
    ["startSession without a model", (a) => a.startSession("/p", { modelId: null, mode: "project" }), "POST", "/api/sessions", { cwd: "/p", mode: "project" }],
    ["loadTranscript", (a) => a.loadTranscript("a b"), "POST", "/api/sessions/a%20b/resume", {}],
    ["updateSession", (a) => a.updateSession("s", { archived: true }), "PATCH", "/api/sessions/s", { archived: true }],
    [
      "sendTurn",
      (a) => a.sendTurn("s", "hi", { ifBusy: "queue" }),
      "POST",
      "/api/turns",
      { sessionId: "s", text: "hi", ifBusy: "queue" },
    ],
    ["sendTurn with a null effort", (a) => a.sendTurn("s", "hi", { reasoningEffort: null }), "POST", "/api/turns", { sessionId: "s", text: "hi" }],
    ["interruptTurn", (a) => a.interruptTurn("s"), "POST", "/api/turns/interrupt", { sessionId: "s" }],
    ["unqueueTurn", (a) => a.unqueueTurn("s", "t"), "POST", "/api/turns/unqueue", { sessionId: "s", turnId: "t" }],
    [
      "decideApproval",
      (a) => a.decideApproval({ sessionId: "s", approvalId: "a", choiceId: "allow" }),
      "POST",
      "/api/approvals/decide",
      { sessionId: "s", approvalId: "a", choiceId: "allow" },
    ],
    ["answerUserInput", (a) => a.answerUserInput("s", "u", [1]), "POST", "/api/user-input/answer", { sessionId: "s", userInputId: "u", answers: [1] }],
    ["cancelUserInput", (a) => a.cancelUserInput("s", "u"), "POST", "/api/user-input/cancel", { sessionId: "s", userInputId: "u" }],
    ["clarifyUserInput", (a) => a.clarifyUserInput("s", "u", "c"), "POST", "/api/user-input/clarify", { sessionId: "s", userInputId: "u", content: "c" }],
    ["setupProvider", (a) => a.setupProvider("muse", "login"), "POST", "/api/providers/muse/setup", { action: "login", confirmed: true }],
    ["setOpenRouterKey", (a) => a.setOpenRouterKey("k", { remember: true }), "POST", "/api/providers/openrouter/key", { apiKey: "k", remember: true }],
    ["requestQuorvexCode", (a) => a.requestQuorvexCode("e"), "POST", "/api/providers/quorvex/request-code", { email: "e" }],
    ["verifyQuorvexCode", (a) => a.verifyQuorvexCode("e", "c"), "POST", "/api/providers/quorvex/verify-code", { email: "e", code: "c", remember: false }],
    ["disconnectQuorvex", (a) => a.disconnectQuorvex(), "POST", "/api/providers/quorvex/disconnect", { forget: false }],
    ["quorvexAccount", (a) => a.quorvexAccount(), "GET", "/api/providers/quorvex/account", undefined],
    ["createQuorvexCheckout", (a) => a.createQuorvexCheckout("p1"), "POST", "/api/providers/quorvex/checkout", { package: "p1" }],
    ["codexAccount post", (a) => a.codexAccount(true), "POST", "/api/providers/codex/account", undefined],
    ["getTitleSettings", (a) => a.getTitleSettings(), "GET", "/api/title-settings", undefined],
    ["setTitleSettings", (a) => a.setTitleSettings({ enabled: false }), "PATCH", "/api/title-settings", { enabled: false }],
    ["setSessionModel", (a) => a.setSessionModel("s", "m"), "POST", "/api/sessions/s/model", { model: { modelId: "m" } }],
    ["setApprovalMode", (a) => a.setApprovalMode("s", "allowAll"), "POST", "/api/sessions/s/approval-mode", { mode: "allowAll" }],
    ["compact", (a) => a.compact("s"), "POST", "/api/sessions/s/compact", {}],
    ["runShell", (a) => a.runShell("s", "ls"), "POST", "/api/sessions/s/shell", { command: "ls" }],
    ["forkSession", (a) => a.forkSession("s"), "POST", "/api/sessions/s/fork", {}],
    ["listSkills", (a) => a.listSkills("/p", "s"), "GET", "/api/slash?cwd=%2Fp&sessionId=s", undefined],
    ["skillBody", (a) => a.skillBody("/p", "k&v"), "GET", "/api/slash/skill?cwd=%2Fp&id=k%26v", undefined],
    ["openFolder", (a) => a.openFolder("/p", "terminal"), "POST", "/api/open", { cwd: "/p", target: "terminal" }],
    ["setReasoningEffort", (a) => a.setReasoningEffort("s", "high"), "POST", "/api/sessions/s/effort", { reasoningEffort: "high" }],
    ["goal", (a) => a.goal("s", "set", "ship"), "POST", "/api/sessions/s/goal", { action: "set", objective: "ship" }],
    ["subagent", (a) => a.subagent("s", "stop", "g", { reason: "r" }), "POST", "/api/sessions/s/subagent", { action: "stop", subagentId: "g", reason: "r" }],
    ["task", (a) => a.task("s", "stop", "t"), "POST", "/api/sessions/s/tasks", { action: "stop", taskId: "t" }],
    ["workflow", (a) => a.workflow("s", "retry", "w", { childId: "c", attempt: 2 }), "POST", "/api/sessions/s/workflow", { action: "retry", workflowRunId: "w", childId: "c", attempt: 2 }],
    ["readOutput", (a) => a.readOutput("s", "i", "o"), "GET", "/api/sessions/s/output?itemId=i&outputRef=o&offset=0", undefined],
    ["planUsage", (a) => a.planUsage(), "GET", "/api/plan-usage", undefined],
    ["getPreferences", (a) => a.getPreferences(), "GET", "/api/preferences", undefined],
    ["savePreferences", (a) => a.savePreferences({ theme: "dark" }), "PATCH", "/api/preferences", { preferences: { theme: "dark" } }],
    ["listFiles", (a) => a.listFiles("/p", "src"), "GET", "/api/files/list?cwd=%2Fp&path=src", undefined],
    ["readFile", (a) => a.readFile("/p", "a.ts"), "GET", "/api/files/read?cwd=%2Fp&path=a.ts", undefined],
    ["writeFile", (a) => a.writeFile("/p", "a.ts", "x", 5), "PUT", "/api/files/write", { cwd: "/p", path: "a.ts", content: "x", baseMtimeMs: 5 }],
    ["searchFiles", (a) => a.searchFiles("/p", "a b"), "GET", "/api/files/search?cwd=%2Fp&q=a%20b", undefined],
    ["openFileExternally", (a) => a.openFileExternally("/p", "a"), "POST", "/api/files/open", { cwd: "/p", path: "a" }],
  ];
  it.each(rows)("%s", async (_n, call, method, url, body) => {
    const { api, calls } = client();
    await call(api);
    expect(calls).toHaveLength(1);
    expect(calls[0]).toMatchObject({ method, url });
    expect(calls[0].body).toEqual(body);
  });

  it("unwraps replies", async () => {
    const replies: Record<string, unknown> = {
      "/api/turns": { turnId: "t1", disposition: 5 },
      "/api/sessions/s/compact": { result: { status: "noop", reason: "nothing to do" } },
      "/api/models": [{ modelId: "m" }, { modelId: "" }],
      "/api/title-settings": { enabled: "yes", modelId: "  " },
      "/api/projects": { project: { cwd: "/p" }, warning: "w" },
      "/api/sessions/s/goal": {},
    };
    const { api } = client((c) => ({ status: 200, body: JSON.stringify(replies[c.url] ?? null) }));
    expect(await api.sendTurn("s", "x")).toEqual({ turnId: "t1", disposition: null });
    expect(await api.compact("s")).toEqual({ noop: true, reason: "nothing to do" });
    expect((await api.listModels()).map((m) => m.modelId)).toEqual(["m"]);
    expect(await api.getTitleSettings()).toEqual({ enabled: true, modelId: null });
    expect(await api.addProject("/p")).toEqual({ cwd: "/p", warning: "w" });
    expect(await api.goal("s", "clear")).toEqual({ turnId: null });
  });

  it("makes file and asset addresses against the connection", () => {
    const { api } = client(undefined, { base: "http://h:1", token: null });
    expect(api.fileUrl("/p q", "a/b.png")).toBe("http://h:1/api/files/raw?cwd=%2Fp%20q&path=a%2Fb.png");
    expect(api.assetUrl("/api/attachments/1")).toBe("http://h:1/api/attachments/1");
    expect(client().api.assetUrl("/x")).toBe("/x");
  });
});

// ---------------------------------------------------------------------------------------------

class FakeSource implements EventSourceLike {
  static all: FakeSource[] = [];
  readonly listeners = new Map<string, Array<(e: MessageEvent) => void>>();
  closed = false;
  constructor(
    readonly url: string,
    readonly init: { withCredentials: boolean },
  ) {
    FakeSource.all.push(this);
  }
  addEventListener(type: string, listener: (e: MessageEvent) => void) {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }
  close() {
    this.closed = true;
  }
  emit(type: string, data?: unknown) {
    for (const l of this.listeners.get(type) ?? []) l({ data: typeof data === "string" ? data : JSON.stringify(data) } as MessageEvent);
  }
}

describe("event stream", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    FakeSource.all = [];
  });
  afterEach(() => vi.useRealTimers());

  function streamClient(conn: DaemonConnection = { base: "", token: "tok" }) {
    const f = fakeFetch(() => ({ status: 200, body: '{"ok":true}' }));
    const api = new ApiClient({
      connection: () => conn,
      fetch: f.impl,
      eventSource: (url, init) => new FakeSource(url, init),
    });
    const seen: StreamMessage[] = [];
    return { api, calls: f.calls, seen, handler: (m: StreamMessage) => seen.push(m) };
  }
  const auths = (calls: Call[]) => calls.filter((c) => c.url === "/api/auth");

  it("two quick subscribes give one auth and one source; auth comes first", async () => {
    const { api, calls, handler } = streamClient();
    api.subscribe(handler);
    api.subscribe(() => {});
    expect(FakeSource.all).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(auths(calls)).toHaveLength(1);
    expect(auths(calls)[0]).toMatchObject({ method: "POST", body: { token: "tok" } });
    expect(auths(calls)[0].headers.authorization).toBe("Bearer tok");
    expect(FakeSource.all).toHaveLength(1);
    expect(FakeSource.all[0]).toMatchObject({ url: "/api/events", init: { withCredentials: false } });
  });

  it("without a token opens the source at once and sends no auth", () => {
    const { api, calls, handler } = streamClient({ base: "http://d:1", token: null });
    api.subscribe(handler);
    expect(calls).toHaveLength(0);
    expect(FakeSource.all).toHaveLength(1);
    expect(FakeSource.all[0]).toMatchObject({ url: "http://d:1/api/events", init: { withCredentials: true } });
  });

  it("a failed auth still opens the stream", async () => {
    const f = fakeFetch(() => "fail");
    const api = new ApiClient({ connection: () => ({ base: "", token: "t" }), fetch: f.impl, eventSource: (u, i) => new FakeSource(u, i) });
    api.subscribe(() => {});
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeSource.all).toHaveLength(1);
  });

  it("unsubscribing the last handler during auth opens no source", async () => {
    const { api, handler } = streamClient();
    const off = api.subscribe(handler);
    off();
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeSource.all).toHaveLength(0);
  });

  it("dispatches parsed messages and drops unparsable data", async () => {
    const { api, seen, handler } = streamClient();
    api.subscribe(handler);
    await vi.advanceTimersByTimeAsync(0);
    const s = FakeSource.all[0];
    s.emit("varquel", { type: "hello" });
    s.emit("varquel", "{not json");
    s.emit("varquel", "42");
    s.emit("varquel", { type: "msp", sessionId: "a", method: "turn/started", params: { turnId: "t" }, at: 1, seq: 3 });
    expect(seen).toEqual([
      { type: "hello" },
      { type: "msp", sessionId: "a", method: "turn/started", params: { turnId: "t" }, at: 1, seq: 3 },
    ]);
  });

  it("pings keep a stream alive; 70 s of silence gives lost and a re-authenticated new source", async () => {
    const { api, calls, seen, handler } = streamClient();
    api.subscribe(handler);
    await vi.advanceTimersByTimeAsync(0);
    const first = FakeSource.all[0];
    for (let i = 0; i < 10; i++) {
      await vi.advanceTimersByTimeAsync(30_000);
      first.emit("ping");
    }
    expect(FakeSource.all).toHaveLength(1);
    expect(seen).toEqual([]);
    await vi.advanceTimersByTimeAsync(69_999);
    expect(first.closed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(first.closed).toBe(true);
    expect(seen).toEqual([{ type: "connection", state: "lost" }]);
    await vi.advanceTimersByTimeAsync(0);
    expect(auths(calls)).toHaveLength(2);
    expect(FakeSource.all).toHaveLength(2);
    // stragglers of the old source are ignored
    first.emit("varquel", { type: "hello" });
    first.emit("error");
    expect(seen).toHaveLength(1);
    FakeSource.all[1].emit("varquel", { type: "hello" });
    expect(seen.at(-1)).toEqual({ type: "hello" });
  });

  it("an error reports lost but keeps the source; its open re-arms the watchdog", async () => {
    const { api, seen, handler } = streamClient();
    api.subscribe(handler);
    await vi.advanceTimersByTimeAsync(0);
    const s = FakeSource.all[0];
    await vi.advanceTimersByTimeAsync(60_000);
    s.emit("error");
    expect(seen).toEqual([{ type: "connection", state: "lost" }]);
    expect(s.closed).toBe(false);
    s.emit("open");
    await vi.advanceTimersByTimeAsync(69_000);
    expect(s.closed).toBe(false);
    expect(FakeSource.all).toHaveLength(1);
  });

  it("the last unsubscribe closes the source and stops the watchdog", async () => {
    const { api, handler } = streamClient();
    const off = api.subscribe(handler);
    await vi.advanceTimersByTimeAsync(0);
    off();
    expect(FakeSource.all[0].closed).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a handler may unsubscribe another during dispatch; every handler of the moment is called", async () => {
    const { api } = streamClient();
    const got: string[] = [];
    let offB = () => {};
    api.subscribe(() => {
      got.push("a");
      offB();
    });
    offB = api.subscribe(() => got.push("b"));
    api.dispatch({ type: "sessions-changed" });
    api.dispatch({ type: "sessions-changed" });
    expect(got).toEqual(["a", "b", "a"]);
  });
});
