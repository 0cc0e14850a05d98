import type { ThreadItem } from "../../fold/types";

/** A message the user added to a running turn. */
export function SteeredMessage({ item }: { item: ThreadItem }) {
  const text = typeof item.displayText === "string" && item.displayText !== "" ? item.displayText : (item.text ?? "");
  return (
    <div className="enter-up flex flex-col items-end gap-1">
      <span className="text-xs text-subtle">You added</span>
      <div className="max-w-[85%] rounded-2xl bg-active px-3.5 py-2 text-sm whitespace-pre-wrap break-words text-fg">{text}</div>
    </div>
  );
}
