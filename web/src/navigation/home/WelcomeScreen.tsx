import { useRef, useState } from "react";
import type { Controller } from "../../controller/Controller";
import { useController, useStore } from "../../store/react";
import { busyKeys } from "../../store/state";
import { Button } from "../../ui/Button";
import { Spinner } from "../../ui/Spinner";
import { FolderIllustration } from "./FolderIllustration";
import { HomeLayout } from "./HomeLayout";

export function WelcomeScreen() {
  const controller = useController<Controller>();
  const windows = useStore((s) => s.env?.platform === "win32");
  const adding = useStore((s) => busyKeys.addProject in s.busy);
  const discovering = useStore((s) => s.discovering);
  const [path, setPath] = useState("");
  const box = useRef<HTMLInputElement>(null);
  return (
    <HomeLayout width="max-w-[540px]">
      <div className="flex flex-col items-center gap-5 text-center">
        <FolderIllustration label="Add your first project" onActivate={() => box.current?.focus()} />
        <h1 className="text-[2rem] leading-tight font-medium tracking-tight text-balance text-fg">Welcome to Ostravine</h1>
        <p className="-mt-2 text-[15px] text-balance text-muted">
          Choose a provider, open a project, and start a thread. Threads live in the sidebar, grouped by project, and tell you when they
          need you.
        </p>
        <form
          className="flex w-full gap-2"
          onSubmit={(e) => {
            e.preventDefault();
            if (path.trim() !== "") void controller.addProject(path);
          }}
        >
          <input
            ref={box}
            autoFocus
            aria-label="Project folder path"
            spellCheck={false}
            autoComplete="off"
            placeholder={windows ? "D:\\Projects\\my-app" : "/home/you/code/my-app"}
            value={path}
            onChange={(e) => setPath(e.currentTarget.value)}
            className="h-9 min-w-0 flex-1 rounded-lg bg-raised px-3 font-mono text-sm text-fg shadow-btn outline-none ring-1 ring-line placeholder:text-subtle focus:ring-accent"
          />
          <Button type="submit" variant="primary" loading={adding} disabled={path.trim() === ""} className="h-9">
            Add project
          </Button>
        </form>
        {discovering ? (
          <p className="flex items-center gap-2 text-xs text-subtle">
            <Spinner size={10} />
            Checking Muse for threads you started in the terminal
          </p>
        ) : (
          <p className="text-xs text-subtle">ChatGPT Pro, Muse Code Pro, and OpenRouter. One workspace.</p>
        )}
      </div>
    </HomeLayout>
  );
}
