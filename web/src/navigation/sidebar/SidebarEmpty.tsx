import { FolderPlus } from "lucide-react";
import type { Controller } from "../../controller/Controller";
import { useController, useStore } from "../../store/react";
import { Button } from "../../ui/Button";
import { Spinner } from "../../ui/Spinner";
import { classNames } from "../../ui/classNames";

const bars = [
  [62, false],
  [80, true],
  [54, true],
  [70, false],
  [46, true],
  [66, true],
] as const;

export function SidebarSkeleton() {
  return (
    <div aria-hidden className="flex flex-col gap-3 px-3 py-2">
      {bars.map(([width, indented], i) => (
        <div key={i} className={classNames("h-3 rounded-full bg-hover", indented && "ml-[22px]")} style={{ width: `${width}%` }} />
      ))}
    </div>
  );
}

export function NoProjects() {
  const controller = useController<Controller>();
  const discovering = useStore((s) => s.discovering);
  return (
    <div className="mx-2 flex flex-col items-start gap-2 rounded-xl border border-dashed border-line px-3 py-3">
      <p className="text-sm font-medium text-fg">No projects yet</p>
      <p className="text-xs leading-snug text-muted">
        Projects are optional. Add a folder when you want help with code, or use New chat for anything else.
      </p>
      <Button size="sm" onClick={() => controller.setAddProjectOpen(true)}>
        <FolderPlus size={14} />
        Add project
      </Button>
      {discovering && (
        <span className="flex items-center gap-1.5 text-xs text-subtle">
          <Spinner size={10} />
          Looking for Muse threads
        </span>
      )}
    </div>
  );
}
