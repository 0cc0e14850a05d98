import { useStore } from "../store/react";
import { useAppController as useController } from "./useAppController";
import type { AppState } from "../store/state";
import { BootErrorScreen } from "./screens/BootErrorScreen";
import { SetupChecklist } from "./screens/SetupChecklist";
import { SplashScreen } from "./screens/SplashScreen";
import { useWorkspaceViews } from "./viewSlots";
import { classNames } from "../ui/classNames";
import { ErrorBoundary } from "../ui/ErrorBoundary";
import { WindowDragStrip } from "../desktop/chrome";

export type GateScreen = "splash" | "bootError" | "setup" | "workspace";

/** Which full-window screen shows, checked in order. */
export function gateScreen(state: Pick<AppState, "env" | "boot">): GateScreen {
  const { env, boot } = state;
  if (!env) return boot === "error" ? "bootError" : "splash";
  if (!env.museFound && !env.multiProvider) return "setup";
  if (boot === "error") return "bootError";
  return "workspace";
}

export function BootGate() {
  const screen = useStore(gateScreen);
  switch (screen) {
    case "splash":
      return (
        <>
          <SplashScreen />
          <WindowDragStrip />
        </>
      );
    case "bootError":
      return (
        <>
          <BootErrorScreen />
          <WindowDragStrip />
        </>
      );
    case "setup":
      return (
        <>
          <SetupChecklist />
          <WindowDragStrip />
        </>
      );
    case "workspace":
      return <MainLayout />;
  }
}

export function MainLayout() {
  const controller = useController();
  const collapsed = useStore((s) => s.prefs.sidebarCollapsed);
  const { Sidebar } = useWorkspaceViews();
  return (
    <div className="flex size-full bg-bg">
      {!collapsed && (
        <button
          type="button"
          aria-label="Close sidebar"
          className="fixed inset-0 z-30 bg-black/40 md:hidden"
          onClick={() => controller.toggleSidebar()}
        />
      )}
      <div
        data-testid="sidebar-column"
        data-collapsed={collapsed || undefined}
        className={classNames(
          "grid h-full shrink-0 transition-[grid-template-columns,visibility] duration-200 ease-drawer motion-reduce:transition-none",
          "max-md:fixed max-md:inset-y-0 max-md:left-0 max-md:z-40",
          collapsed ? "invisible grid-cols-[0fr]" : "grid-cols-[1fr]",
        )}
      >
        <div className="h-full min-w-0 overflow-hidden">
          <ErrorBoundary area="The sidebar">{Sidebar && <Sidebar />}</ErrorBoundary>
        </div>
      </div>
      <main className="h-full min-w-0 flex-1">
        <MainView />
      </main>
    </div>
  );
}

/** The main view, fenced per page: a page that fails to render gives way again once the route changes. */
function MainView() {
  const route = useStore((s) => s.route);
  const key = route.kind === "thread" ? `thread:${route.sessionId}` : route.kind;
  return (
    <ErrorBoundary key={key} area="This page">
      <RouteSwitch />
    </ErrorBoundary>
  );
}

export function RouteSwitch() {
  const route = useStore((s) => s.route);
  const loaded = useStore((s) => s.sessionsLoaded);
  const hasProjects = useStore((s) => s.projects.length > 0);
  const views = useWorkspaceViews();
  if (!loaded) return null;
  switch (route.kind) {
    case "usage":
      return views.UsagePage ? <views.UsagePage /> : null;
    case "settings":
      return views.SettingsPage ? <views.SettingsPage /> : null;
    case "thread":
      return views.ThreadPage ? <views.ThreadPage key={route.sessionId} sessionId={route.sessionId} /> : null;
    case "home":
    case "chat":
      return views.ChatHome ? <views.ChatHome /> : null;
    case "image":
      return views.ImageHome ? <views.ImageHome /> : null;
    case "new":
      if (hasProjects) return views.ProjectHome ? <views.ProjectHome cwd={route.cwd} /> : null;
      return views.WelcomeScreen ? <views.WelcomeScreen /> : null;
  }
}
