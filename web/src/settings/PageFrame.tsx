import { ArrowLeft } from "lucide-react";
import type { ReactNode } from "react";
import { dragRegionProps, PageHeader } from "../desktop";
import { useController, useStore, type ControllerLike } from "../store/react";
import { Button } from "../ui";

interface BackHost extends ControllerLike {
  goBack(): void;
}

/** A full page with " Back", its title and subtitle, an optional control at the right, and its content. */
export function PageFrame({
  title,
  subtitle,
  aside,
  maxWidth,
  children,
}: {
  title: string;
  subtitle: string;
  aside?: ReactNode;
  maxWidth: string;
  children: ReactNode;
}) {
  const controller = useController<BackHost>();
  const collapsed = useStore((s) => s.prefs.sidebarCollapsed);
  return (
    <div className="flex h-full flex-col">
      {collapsed && <PageHeader />}
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div className={`mx-auto flex w-full flex-col gap-6 px-6 pb-12 pt-6 ${maxWidth}`}>
          <header data-drag-region {...dragRegionProps("deep")} className="flex flex-wrap items-end gap-x-4 gap-y-2">
            <div className="flex min-w-0 flex-1 flex-col gap-1">
              <Button variant="ghost" size="sm" className="-ml-2.5 self-start" onClick={() => controller.goBack()}>
                <ArrowLeft size={14} aria-hidden /> Back
              </Button>
              <h1 className="text-2xl font-semibold tracking-[-0.02em]">{title}</h1>
              <p className="text-sm text-muted">{subtitle}</p>
            </div>
            {aside}
          </header>
          {children}
        </div>
      </div>
    </div>
  );
}
