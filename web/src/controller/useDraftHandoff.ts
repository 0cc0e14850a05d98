// A composer's hand-over of a text waiting for it in the store (the draft of a failed first
// message, a goal's prefill). It reacts to the store, so a composer that is already mounted when
// the draft arrives takes it as well as one that mounts later.

import { useEffect, useRef } from "react";
import { useController, useStore } from "../store/react";
import type { Controller, TakenDraft } from "./Controller";

export function useDraftHandoff(key: string, apply: (draft: TakenDraft) => void): void {
  const controller = useController<Controller>();
  const waiting = useStore((s) => s.draftHandoff !== null && s.draftHandoff.key === key);
  const applyRef = useRef(apply);
  applyRef.current = apply;
  useEffect(() => {
    if (!waiting) return;
    const draft = controller.takeDraftHandoff(key);
    if (draft !== null) applyRef.current(draft);
  }, [waiting, key, controller]);
}
