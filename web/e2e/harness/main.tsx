// A page that mounts the real app root over a fake controller in a chosen state, for screenshots
// and stylesheet checks: ?screen=splash|error|setup|workspace&theme=light|dark|system; with
// &fault=main the main view throws while it renders.
import "./harness.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "../../src/app/AppRoot";
import { fakeController } from "../../src/app/testing/fakeController";
import type { AppState } from "../../src/store/state";
import { defaultPreferences } from "../../src/prefs/prefs";
import type { Preferences } from "../../src/prefs/prefs";
import { fixtureProjects, fixtureSessions, fixtureViews } from "./fixtures";
import type { ApiClient } from "../../src/api/client";

/** The fake controller never calls the server. */
const unusedClient = {} as ApiClient;

const params = new URLSearchParams(window.location.search);
const screen = params.get("screen") ?? "workspace";
const theme = (params.get("theme") ?? "light") as Preferences["theme"];
const prefs: Preferences = { ...defaultPreferences("2026-01-01T00:00:00.000Z"), theme };
const env = { platform: "linux", museFound: true, multiProvider: true, musePath: "/usr/local/bin/muse" };

const states: Record<string, Partial<AppState>> = {
  splash: { boot: "loading", env: null },
  error: { boot: "error", env: null, bootError: "connect ECONNREFUSED 127.0.0.1:3137" },
  setup: { boot: "ready", env: { ...env, museFound: false, multiProvider: false } },
  workspace: {
    boot: "ready",
    env,
    sessionsLoaded: true,
    projects: fixtureProjects,
    sessions: fixtureSessions,
    route: { kind: "home" },
  },
};

const controller = fakeController({ ...states[screen], prefs });

function BrokenView(): never {
  throw new Error("The fixture view broke on purpose.");
}
const views = params.get("fault") === "main" ? { ...fixtureViews, ChatHome: BrokenView } : fixtureViews;

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot client={unusedClient} createController={() => controller} views={views} />
  </StrictMode>,
);
