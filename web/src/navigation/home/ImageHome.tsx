import { ComposerSlot } from "./ComposerSlot";
import { HomeLayout } from "./HomeLayout";

export function ImageHome() {
  return (
    <HomeLayout heading="Create an image" text="Describe what you want to make, or add reference images.">
      <ComposerSlot cwd={null} image />
    </HomeLayout>
  );
}
