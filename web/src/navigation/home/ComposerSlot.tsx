import { Composer } from "../../composer/Composer";
import { ComposerStatusLine } from "../../composer/ComposerStatusLine";

export interface ComposerSlotProps {
  cwd: string | null;
  chat?: boolean;
  image?: boolean;
}

/** The home screens' composer, focused, with its status line: no session, not running, not read-only. */
export function ComposerSlot({ cwd, chat = false, image = false }: ComposerSlotProps) {
  return (
    <div className="flex flex-col gap-2">
      <Composer sessionId={null} cwd={cwd} chat={chat} image={image} running={false} readOnly={false} variant="home" autoFocus />
      <ComposerStatusLine chat={chat} image={image} cwd={cwd} branch={null} running={false} />
    </div>
  );
}
