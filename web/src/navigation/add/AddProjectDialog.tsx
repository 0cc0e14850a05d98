import { useState } from "react";
import type { Controller } from "../../controller/Controller";
import { useController, useStore } from "../../store/react";
import { Modal } from "../../ui/Dialog";
import { baseFolder, repoName } from "../paths";
import { FolderStep } from "./FolderStep";
import { RemoteStep } from "./RemoteStep";
import { SourcesStep } from "./SourcesStep";

export type AddProjectStep =
  | { kind: "sources" }
  | { kind: "remote"; provider: "git" | "github" }
  | { kind: "destination"; url: string; name: string }
  | { kind: "browse"; initial?: string };

export function AddProjectDialog() {
  const controller = useController<Controller>();
  const open = useStore((s) => s.addProjectOpen);
  return (
    <Modal
      open={open}
      onOpenChange={(next) => controller.setAddProjectOpen(next)}
      title="Add a project"
      hideTitle
      bare
      className="top-[12vh] w-[min(640px,calc(100vw-32px))] overflow-hidden"
    >
      {open && <AddProjectSteps />}
    </Modal>
  );
}

/** The dialog's steps; they exist only while it is open, so each opening starts afresh. */
export function AddProjectSteps() {
  const env = useStore((s) => s.env);
  const firstCwd = useStore((s) => s.projects[0]?.cwd ?? null);
  const [base] = useState(() => baseFolder(firstCwd));
  const [step, setStep] = useState<AddProjectStep>({ kind: "sources" });
  const windows = env?.platform === "win32";
  const platform = env?.platform ?? "";
  const back = () => setStep({ kind: "sources" });
  const toDestination = (url: string) => setStep({ kind: "destination", url, name: repoName(url) });
  switch (step.kind) {
    case "sources":
      return (
        <SourcesStep
          windows={windows}
          onPath={(text) => setStep({ kind: "browse", initial: text })}
          onChoose={(choice) => {
            if (choice.kind === "browse") setStep({ kind: "browse" });
            else if (choice.kind === "remote") setStep({ kind: "remote", provider: choice.provider });
            else toDestination(choice.url);
          }}
        />
      );
    case "remote":
      return <RemoteStep key={step.provider} provider={step.provider} onBack={back} onContinue={toDestination} />;
    case "destination":
      return <FolderStep key="destination" initial={base + step.name} cloneUrl={step.url} windows={windows} platform={platform} onBack={back} />;
    case "browse":
      return <FolderStep key="browse" initial={step.initial ?? base} windows={windows} platform={platform} onBack={back} />;
  }
}
