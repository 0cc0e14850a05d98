import type { Controller } from "../../controller/Controller";
import { useController, useStore } from "../../store/react";
import type { AppState } from "../../store/state";
import { ComposerSlot } from "./ComposerSlot";
import { HomeLayout } from "./HomeLayout";
import { WelcomeScreen } from "./WelcomeScreen";

/** A workspace without projects or threads opens on the welcome screen rather than the chat home. */
const brandNew = (s: AppState) => s.route.kind === "home" && s.projects.length === 0 && Object.keys(s.sessions).length === 0;

export function ChatHome() {
  const controller = useController<Controller>();
  const welcome = useStore(brandNew);
  if (welcome) return <WelcomeScreen />;
  return (
    <HomeLayout
      heading="What can I help with?"
      text="Ask a question, work through an idea, or get help with everyday tasks. No project needed."
    >
      <ComposerSlot cwd={null} chat />
      <button type="button" onClick={() => controller.newThread(null)} className="self-start text-sm text-accent-text hover:underline">
        Want to work on code? Start a project thread
      </button>
    </HomeLayout>
  );
}
