import type { Controller } from "../../controller/Controller";
import { useController } from "../../store/react";
import { ComposerSlot } from "./ComposerSlot";
import { HomeLayout } from "./HomeLayout";

export function ChatHome() {
  const controller = useController<Controller>();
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
