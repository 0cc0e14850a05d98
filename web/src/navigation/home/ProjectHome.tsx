import { FolderPlus, TriangleAlert } from "lucide-react";
import { useMemo } from "react";
import type { Controller } from "../../controller/Controller";
import { formatRelativeTime } from "../../format/format";
import { useController, useNow, useStore } from "../../store/react";
import { busyKeys } from "../../store/state";
import { Button } from "../../ui/Button";
import { byActivity } from "../status";
import { ComposerSlot } from "./ComposerSlot";
import { HomeLayout } from "./HomeLayout";
import { ProjectSwitcher } from "./ProjectSwitcher";
import { WelcomeScreen } from "./WelcomeScreen";

export const RECENT_THREADS = 5;

export function ProjectHome({ cwd }: { cwd: string | null }) {
  const projects = useStore((s) => s.projects);
  const exact = projects.find((p) => p.cwd === cwd);
  const project = exact ?? projects[0];
  if (project === undefined) return <WelcomeScreen />;
  // A folder in the address that the user never added is shown as such; nothing starts in it.
  if (cwd !== null && exact === undefined) return <NotAProject cwd={cwd} />;
  return (
    <HomeLayout
      heading={
        <>
          Start a thread in <ProjectSwitcher project={project} />
        </>
      }
    >
      <ComposerSlot key={project.cwd} cwd={project.cwd} />
      <RecentThreads cwd={project.cwd} name={project.displayName} />
    </HomeLayout>
  );
}

function NotAProject({ cwd }: { cwd: string }) {
  const controller = useController<Controller>();
  const adding = useStore((s) => busyKeys.addProject in s.busy);
  return (
    <HomeLayout width="max-w-[540px]">
      <div role="alert" className="flex flex-col items-start gap-3 rounded-2xl bg-raised p-5 shadow-btn ring-1 ring-line">
        <span className="flex items-center gap-2 text-base font-medium text-fg">
          <TriangleAlert aria-hidden size={16} className="text-warn" />
          That folder is not a project
        </span>
        <p className="text-sm text-muted">
          <span className="font-mono break-all text-fg">{cwd}</span> is not one of your projects, so no thread can start in it. Add it
          as a project if you want Muse to work there.
        </p>
        <div className="flex gap-2">
          <Button variant="primary" loading={adding} onClick={() => void controller.addProject(cwd)}>
            <FolderPlus size={14} />
            Add as project
          </Button>
          <Button variant="ghost" onClick={() => controller.newThread(null)}>
            Go to my projects
          </Button>
        </div>
      </div>
    </HomeLayout>
  );
}

function RecentThreads({ cwd, name }: { cwd: string; name: string }) {
  const controller = useController<Controller>();
  const sessions = useStore((s) => s.sessions);
  const now = useNow(60_000);
  const recent = useMemo(
    () => Object.values(sessions).filter((s) => s.cwd === cwd).sort(byActivity).slice(0, RECENT_THREADS),
    [sessions, cwd],
  );
  if (recent.length === 0) return null;
  return (
    <section aria-label={`Recent threads in ${name}`} className="mt-4 flex flex-col gap-1">
      <h2 className="px-2 pb-1 text-xs font-medium text-subtle">Recent in {name}</h2>
      {recent.map((session) => (
        <button
          key={session.sessionId}
          type="button"
          onClick={() => controller.openThread(session.sessionId)}
          className="flex h-9 items-center gap-3 rounded-lg px-2 text-left text-sm text-muted hover:bg-hover hover:text-fg"
        >
          <span className="min-w-0 flex-1 truncate">{session.title || "Untitled thread"}</span>
          <span className="shrink-0 text-xs text-subtle tabular-nums">{formatRelativeTime(session.activityAt, now)}</span>
        </button>
      ))}
    </section>
  );
}
