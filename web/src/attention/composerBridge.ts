// What the goal card needs of a thread's composer: the text typed there so far (the composer keeps
// its draft in browser storage as it changes) and a way to focus its text field.

export { readDraft as readComposerText } from "../composer/drafts";

/** The attribute that marks a composer's text field, with the composer's draft key as its value. */
export const COMPOSER_FIELD_ATTRIBUTE = "data-composer-field";

export function composerField(draftKey: string, root: ParentNode = document): HTMLTextAreaElement | HTMLInputElement | null {
  const escaped = typeof CSS !== "undefined" && CSS.escape ? CSS.escape(draftKey) : draftKey.replace(/["\\]/g, "\\$&");
  const field = root.querySelector(`[${COMPOSER_FIELD_ATTRIBUTE}="${escaped}"]`);
  return field instanceof HTMLTextAreaElement || field instanceof HTMLInputElement ? field : null;
}

/** On the next frame, focuses the composer's field with the caret at the end. */
export function focusComposerSoon(draftKey: string): void {
  requestAnimationFrame(() => {
    const field = composerField(draftKey);
    if (field === null) return;
    field.focus({ preventScroll: true });
    const end = field.value.length;
    field.setSelectionRange(end, end);
  });
}
