import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { StrictMode, useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Environment, Project } from "../api/types";
import type { AppState } from "../store/state";
import { AppEntry, AppRoot } from "./AppRoot";
import { gateScreen } from "./BootGate";
import type { GateScreen } from "./BootGate";
import { installMatchMedia } from "./testing/media";
import type { MediaControl } from "./testing/media";
import { fakeController } from "./testing/fakeController";
import type { FakeController } from "./testing/fakeController";
import type { ApiClient } from "../api/client";

/** The fake controller never calls the server. */
const unusedClient = {} as ApiClient;
import type { WorkspaceViews } from "./viewSlots";

let media: MediaControl;
beforeEach(() => {
  media = installMatchMedia();
});
afterEach(() => {
  cleanup();
  media.restore();
  window.location.hash = "";
});

const env = (patch: Partial<Environment> = {}): Environment => ({
  platform: "linux",
  museFound: true,
  multiProvider: false,
  ...patch,
});

describe("gateScreen", () => {
  it.each<[string, Pick<AppState, "env" | "boot">, GateScreen]>([
    ["no environment yet, loading", { env: null, boot: "loading" }, "splash"],
    ["no environment yet, ready", { env: null, boot: "ready" }, "splash"],
    ["no environment, boot failed", { env: null, boot: "error" }, "bootError"],
    ["no agent usable, even when boot failed", { env: env({ museFound: false }), boot: "error" }, "setup"],
    ["no agent usable, ready", { env: env({ museFound: false }), boot: "ready" }, "setup"],
    ["several providers without Muse", { env: env({ museFound: false, multiProvider: true }), boot: "ready" }, "workspace"],
    ["environment, boot failed", { env: env(), boot: "error" }, "bootError"],
    ["environment, loading lists", { env: env(), boot: "loading" }, "workspace"],
  ])("%s", (_name, state, expected) => {
    expect(gateScreen(state)).toBe(expected);
  });
});

const fixtureViews: WorkspaceViews = {
  Sidebar: () => <nav>sidebar</nav>,
  ChatHome: () => <p>chat home</p>,
  ImageHome: () => <p>image home</p>,
  ProjectHome: ({ cwd }) => <p>project home {String(cwd)}</p>,
  WelcomeScreen: () => <p>welcome</p>,
  ThreadPage: ({ sessionId }) => <p>thread {sessionId}</p>,
  UsagePage: () => <p>usage</p>,
  SettingsPage: () => <p>settings</p>,
};

function mountRoot(controller: FakeController) {
  return render(
    <AppRoot client={unusedClient} createController={() => controller} views={fixtureViews} />,
  );
}

describe("the boot screens", () => {
  it("show the splash, then the error with its fallback text and a retry", () => {
    const controller = fakeController();
    mountRoot(controller);
    expect(screen.getByText("Starting Ostravine")).toBeTruthy();
    act(() => controller.update((s) => ({ ...s, boot: "error", bootError: "" })));
    expect(screen.getByText("Varquel could not reach its server")).toBeTruthy();
    expect(screen.getByText("The local Varquel server did not answer.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(controller.calls).toContain("retryBoot");
    act(() => controller.update((s) => ({ ...s, bootError: "connect ECONNREFUSED" })));
    expect(screen.getByText("connect ECONNREFUSED")).toBeTruthy();
  });

  it("show the set-up checklist whose Check again spins while booting", () => {
    const controller = fakeController({ env: env({ museFound: false }), boot: "loading" });
    mountRoot(controller);
    expect(screen.getByText("Set up Muse")).toBeTruthy();
    // each step's badge says its state to assistive technology
    expect(screen.getAllByRole("img").map((badge) => badge.getAttribute("aria-label"))).toEqual([
      "Needs attention",
      "Check yourself",
    ]);
    expect(screen.getByRole("button", { name: "Check again" }).getAttribute("aria-busy")).toBe("true");
    act(() => controller.update((s) => ({ ...s, boot: "ready" })));
    fireEvent.click(screen.getByRole("button", { name: "Check again" }));
    expect(controller.calls).toContain("retryBoot");
  });
});

describe("the main layout and route switch", () => {
  const project: Project = { cwd: "/code/app", displayName: "app", pinned: false };
  const ready = (patch: Partial<AppState> = {}) => fakeController({ env: env(), boot: "ready", ...patch });

  it("keeps the main area empty until the lists loaded, while the sidebar already shows", () => {
    const controller = ready();
    mountRoot(controller);
    expect(screen.getByText("sidebar")).toBeTruthy();
    expect(document.querySelector("main")!.textContent).toBe("");
    act(() => controller.update((s) => ({ ...s, sessionsLoaded: true })));
    expect(screen.getByText("chat home")).toBeTruthy();
  });

  it.each<[string, Partial<AppState>, string]>([
    ["home", { route: { kind: "home" } }, "chat home"],
    ["chat", { route: { kind: "chat" } }, "chat home"],
    ["image", { route: { kind: "image" } }, "image home"],
    ["usage", { route: { kind: "usage" } }, "usage"],
    ["settings", { route: { kind: "settings" } }, "settings"],
    ["thread", { route: { kind: "thread", sessionId: "codex:7" } }, "thread codex:7"],
    ["new without projects", { route: { kind: "new", cwd: "/x" } }, "welcome"],
    ["new with projects", { route: { kind: "new", cwd: null }, projects: [project] }, "project home null"],
  ])("route %s", (_name, patch, text) => {
    mountRoot(ready({ sessionsLoaded: true, ...patch }));
    expect(document.querySelector("main")!.textContent).toBe(text);
  });

  it("makes a new thread page for each session id", () => {
    const mounts: string[] = [];
    const views: WorkspaceViews = {
      ThreadPage: ({ sessionId }) => {
        // State made on mount: a page reused for another session would keep showing the first id.
        const [mountedFor] = useState(() => {
          mounts.push(sessionId);
          return sessionId;
        });
        return <p>{mountedFor}</p>;
      },
    };
    const controller = ready({ sessionsLoaded: true, route: { kind: "thread", sessionId: "a" } });
    render(<AppRoot client={unusedClient} createController={() => controller} views={views} />);
    act(() => controller.openThread("b"));
    expect(document.querySelector("main")!.textContent).toBe("b");
    expect(mounts.filter((id, i) => mounts.indexOf(id) === i)).toEqual(["a", "b"]);
  });

  it("collapses the sidebar column, and the narrow-window backdrop closes it", () => {
    const controller = ready();
    mountRoot(controller);
    const column = screen.getByTestId("sidebar-column");
    expect(column.className).toContain("grid-cols-[1fr]");
    expect(column.className).toContain("motion-reduce:transition-none");
    fireEvent.click(screen.getByRole("button", { name: "Close sidebar" }));
    expect(controller.state.prefs.sidebarCollapsed).toBe(true);
    expect(column.className).toContain("grid-cols-[0fr]");
    expect(screen.queryByRole("button", { name: "Close sidebar" })).toBeNull();
  });
});

describe("the root's lifecycle", () => {
  it("in strict mode makes one controller and ends started after start, stop, start", () => {
    const made: FakeController[] = [];
    const create = (client: ApiClient) => {
      expect(client).toBe(unusedClient);
      const controller = fakeController();
      made.push(controller);
      return controller;
    };
    const { unmount } = render(
      <StrictMode>
        <AppRoot client={unusedClient} createController={create} />
      </StrictMode>,
    );
    // Strict mode may call the initialiser twice but keeps one; only the kept one is started.
    const started = made.filter((c) => c.starts > 0);
    expect(started).toHaveLength(1);
    expect(started[0].calls).toEqual(["start", "stop", "start"]);
    unmount();
    expect(started[0].starts - started[0].stops).toBe(0);
  });

  it('at "#/connect" shows the connect page and makes no client or controller until it is done', () => {
    window.location.hash = "#/connect";
    let made = 0;
    let finish: () => void = () => {};
    const ConnectPage = ({ onDone }: { onDone: () => void }) => {
      finish = onDone;
      return <p>connect page</p>;
    };
    const replaced: string[] = [];
    const original = window.location;
    Object.defineProperty(window, "location", {
      configurable: true,
      value: { ...original, hash: "#/connect", pathname: "/app/", replace: (url: string) => replaced.push(url) },
    });
    try {
      let clients = 0;
      render(
        <AppEntry
          ConnectPage={ConnectPage}
          makeClient={() => (clients++, unusedClient)}
          createController={() => (made++, fakeController())}
        />,
      );
      expect(screen.getByText("connect page")).toBeTruthy();
      expect([made, clients]).toEqual([0, 0]);
      act(() => finish());
      expect(replaced).toEqual(["/app/"]);
    } finally {
      Object.defineProperty(window, "location", { configurable: true, value: original });
    }
  });
});
