import type { ReactNode } from "react";
import { PageHeader } from "../../desktop/chrome";

/** The common frame of the home screens: a header strip and a centred column. */
export function HomeLayout({ heading, text, width = "max-w-[720px]", children }: { heading?: ReactNode; text?: ReactNode; width?: string; children?: ReactNode }) {
  return (
    <div className="flex h-full flex-col">
      <PageHeader />
      <div className="flex min-h-0 flex-1 overflow-y-auto">
        <div className={`m-auto flex w-full ${width} flex-col gap-5 px-6 pt-6 pb-[12vh]`}>
          {heading && <h1 className="text-[2rem] leading-tight font-medium tracking-tight text-balance text-fg">{heading}</h1>}
          {text && <p className="-mt-2 text-[15px] text-muted">{text}</p>}
          {children}
        </div>
      </div>
    </div>
  );
}
