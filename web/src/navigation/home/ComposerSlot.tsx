import { Composer, ComposerStatusLine } from "../../composer";

export interface ComposerSlotProps {
  cwd: string | null;
  chat?: boolean;
  image?: boolean;
}

/** Where the home screens hold the composer: its home variant, focused, and its status line. */
export function ComposerSlot({ cwd, chat = false, image = false }: ComposerSlotProps) {
  return (
    <div data-composer-slot className="flex flex-col gap-2">
      <Composer sessionId={null} cwd={cwd} chat={chat} image={image} running={false} readOnly={false} variant="home" autoFocus />
      <ComposerStatusLine chat={chat || image} image={image} cwd={cwd} branch={null} running={false} />
    </div>
  );
}
