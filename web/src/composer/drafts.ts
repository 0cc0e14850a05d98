// Unsent drafts, one per place, kept in browser storage. Storage that cannot be read or written
// behaves as empty, silently.

import { useCallback, useRef, useState } from "react";

export const DRAFT_PREFIX = "varquel.draft.";

export interface DraftPlace {
  sessionId: string | null;
  cwd: string | null;
  chat: boolean;
  image: boolean;
}

export function draftKey({ sessionId, cwd, chat, image }: DraftPlace): string {
  if (sessionId) return sessionId;
  if (image) return "new:image";
  if (chat) return "new:chat";
  return `new:${cwd ?? ""}`;
}

function storage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function readDraft(key: string): string {
  try {
    return storage()?.getItem(DRAFT_PREFIX + key) ?? "";
  } catch {
    return "";
  }
}

export function writeDraft(key: string, text: string): void {
  try {
    if (text === "") storage()?.removeItem(DRAFT_PREFIX + key);
    else storage()?.setItem(DRAFT_PREFIX + key, text);
  } catch {
    // the draft is just not kept
  }
}

/** The draft text of the key and its setter; a new key reads its own text at once. */
export function useDraft(key: string): [string, (text: string) => void] {
  const [held, setHeld] = useState(() => ({ key, text: readDraft(key) }));
  const current = held.key === key ? held : { key, text: readDraft(key) };
  if (current !== held) setHeld(current);
  const keyRef = useRef(key);
  keyRef.current = key;
  const setText = useCallback((text: string) => {
    const k = keyRef.current;
    writeDraft(k, text);
    setHeld({ key: k, text });
  }, []);
  return [current.text, setText];
}
