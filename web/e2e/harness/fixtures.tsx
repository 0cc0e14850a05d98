// Stand-in workspace content for the harness, drawn with the UI kit only.
import { ArrowUp, FolderPlus, MessageSquarePlus, PanelLeft, Search, Settings } from "lucide-react";
import type { Project, Session } from "../../src/api/types";
import type { WorkspaceViews } from "../../src/app/viewSlots";
import { AppMark, Button, IconButton, IconSwap, Kbd, KeyCombo, PixelLoader, SegmentedControl, Shimmer, Spinner, Toggle, Tooltip } from "../../src/ui";
import { classNames } from "../../src/ui/classNames";

export const fixtureProjects: Project[] = [
  { cwd: "/home/you/code/ostravine", displayName: "ostravine", pinned: true },
  { cwd: "/home/you/code/garden", displayName: "garden", pinned: false },
];

const at = (hours: number) => new Date(Date.UTC(2026, 11, 15, 12 - hours)).toISOString();
const session = (sessionId: string, cwd: string | null, title: string, hours: number): Session => ({
  sessionId,
  cwd,
  title,
  mode: cwd ? "project" : "chat",
  createdAt: at(hours + 1),
  activityAt: at(hours),
});

export const fixtureSessions: Record<string, Session> = Object.fromEntries(
  [
    session("codex:1", "/home/you/code/ostravine", "Tighten the boot gate", 1),
    session("codex:2", "/home/you/code/ostravine", "Design tokens for dark mode", 3),
    session("m-3", "/home/you/code/garden", "Watering schedule parser", 6),
    session("m-4", null, "What is a variable font?", 9),
  ].map((s) => [s.sessionId, s]),
);

function Sidebar() {
  const rows = Object.values(fixtureSessions);
  return (
    <aside className="flex h-full w-[284px] flex-col bg-sidebar">
      <div className="flex h-12 items-center gap-2 px-3">
        <AppMark />
        <span className="font-semibold">Ostravine</span>
        <span className="flex-1" />
        <Tooltip label="Search" shortcut={["Ctrl", "K"]}>
          <IconButton label="Search">
            <Search size={16} />
          </IconButton>
        </Tooltip>
      </div>
      <div className="px-2">
        <Button variant="ghost" size="sm" className="w-full justify-start">
          <MessageSquarePlus size={15} />
          New chat
          <span className="flex-1" />
          <KeyCombo keys={["Ctrl", "Shift", "O"]} />
        </Button>
      </div>
      <div className="mt-3 flex-1 overflow-y-auto px-2">
        {fixtureProjects.map((project) => (
          <section key={project.cwd} className="mb-3">
            <h2 className="px-2 pb-1 text-xs font-medium text-subtle">{project.displayName}</h2>
            {rows
              .filter((row) => row.cwd === project.cwd)
              .map((row, index) => (
                <button
                  key={row.sessionId}
                  className={classNames(
                    "flex h-8 w-full items-center gap-2 rounded-lg px-2 text-left text-sm",
                    index === 0 && project.pinned ? "bg-active text-fg" : "text-muted hover:bg-hover",
                  )}
                >
                  {index === 0 && project.pinned ? <PixelLoader className="text-accent-text" /> : <span className="size-2 rounded-full bg-status-input" />}
                  <span className="truncate">{row.title}</span>
                </button>
              ))}
          </section>
        ))}
      </div>
      <div className="flex items-center gap-1 border-t border-line p-2">
        <Button variant="ghost" size="sm">
          <FolderPlus size={15} />
          Add project
        </Button>
        <span className="flex-1" />
        <IconButton label="Settings">
          <Settings size={16} />
        </IconButton>
      </div>
    </aside>
  );
}

function ChatHome() {
  return (
    <div className="flex h-full flex-col">
      <header className="flex h-12 items-center gap-2 px-3">
        <IconButton label="Show sidebar" active>
          <PanelLeft size={16} />
        </IconButton>
      </header>
      <div className="mx-auto flex w-full max-w-[720px] flex-1 flex-col justify-center px-6 pb-[12vh]">
        <h1 className="font-display text-[2rem] font-medium tracking-tight text-balance">What can I help with?</h1>
        <p className="mt-1 text-muted">Ask a question, work through an idea, or get help with everyday tasks. No project needed.</p>
        <div className="mt-5 rounded-2xl bg-raised p-3 shadow-card">
          <p className="min-h-12 text-subtle">Message Muse…</p>
          <div className="flex items-center gap-2">
            <SegmentedControl
              value="light"
              onChange={() => {}}
              options={[
                { value: "system", label: "System" },
                { value: "light", label: "Light" },
                { value: "dark", label: "Dark" },
              ]}
            />
            <Toggle checked label="Answer approvals for me" onChange={() => {}} />
            <span className="flex-1" />
            <Button variant="accent" size="sm">
              <IconSwap value="send">
                <ArrowUp size={14} />
              </IconSwap>
              Send
            </Button>
          </div>
        </div>
        <div className="mt-3 flex items-center gap-3 text-xs text-subtle">
          <Spinner size={12} />
          <Shimmer>Working on it</Shimmer>
          <span className="flex-1" />
          <Kbd>Esc</Kbd>
          <span>to stop</span>
        </div>
        <div className="mt-6 flex flex-wrap gap-2">
          <Button variant="primary">Primary</Button>
          <Button variant="secondary">Secondary</Button>
          <Button variant="ghost">Ghost</Button>
          <Button variant="danger">Delete</Button>
          <Button loading>Saving</Button>
        </div>
        <pre className="code-surface mt-4 overflow-x-auto rounded-xl bg-sunken p-3">
          <code>
            <span style={{ color: "var(--sh-keyword)" }}>const</span> <span style={{ color: "var(--sh-identifier)" }}>zoom</span>{" "}
            <span style={{ color: "var(--sh-sign)" }}>=</span> <span style={{ color: "var(--sh-entity)" }}>clamp</span>
            <span style={{ color: "var(--sh-sign)" }}>(</span>
            <span style={{ color: "var(--sh-string)" }}>"1.25"</span>
            <span style={{ color: "var(--sh-sign)" }}>);</span> <span style={{ color: "var(--sh-comment)" }}>// between two steps</span>
          </code>
        </pre>
        <p className="mt-4 text-sm">
          <span className="rounded-md bg-ok/15 px-1.5 py-0.5 text-ok-text">passed</span>{" "}
          <span className="rounded-md bg-warn-soft px-1.5 py-0.5 text-warn-text">needs you</span>{" "}
          <span className="rounded-md bg-danger-soft px-1.5 py-0.5 text-danger-text">failed</span>{" "}
          <span className="rounded-md bg-accent-soft px-1.5 py-0.5 text-accent-text">link</span>
        </p>
      </div>
    </div>
  );
}

export const fixtureViews: WorkspaceViews = { Sidebar, ChatHome };
