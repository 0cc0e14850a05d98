// What a failed turn's error text means for the user, and which remedy the failure card offers.

export interface TurnErrorClass {
  kind: "image" | "reasoning";
  remedy: "compact" | "fresh" | "none";
  message: string;
}

const imageError = /invalid image data at input\[|payload could not be decoded/i;
const reasoningError = /provider-private history is incompatible|reasoning replay .*? has no provider attribution/i;

export const turnErrorMessages = {
  image:
    "An image earlier in this thread is unreadable to the model. Every turn sends the whole thread, so the next one fails the same way. Compacting summarizes what happened and leaves the image behind.",
  ownImage:
    "The model could not read one of this thread's images. Most likely the one sent with this message: try it again as a PNG or JPEG. If it opens fine elsewhere, an older image in the thread is the unreadable one, and compacting leaves that behind.",
  reasoning:
    "This thread's stored reasoning belongs to the provider it ran on before, and cannot be replayed after the switch. Compacting will not clear it, because the recent turns are kept as they are. A new thread starts without that history.",
} as const;

export function classifyTurnError(error: string | null | undefined, options: { ownImages?: boolean } = {}): TurnErrorClass | null {
  const text = error ?? "";
  if (imageError.test(text)) {
    return options.ownImages
      ? { kind: "image", remedy: "none", message: turnErrorMessages.ownImage }
      : { kind: "image", remedy: "compact", message: turnErrorMessages.image };
  }
  if (reasoningError.test(text)) return { kind: "reasoning", remedy: "fresh", message: turnErrorMessages.reasoning };
  return null;
}
