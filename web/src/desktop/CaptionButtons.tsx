import { Copy, Minus, Square, X } from "lucide-react";
import { useEffect, useState } from "react";
import { classNames } from "../ui/classNames";
import { CaptionButton } from "./CaptionButton";
import { useWindowFrame } from "./WindowFrameProvider";

function useWindowFocused(): boolean {
  const [focused, setFocused] = useState(() => typeof document !== "undefined" && document.hasFocus());
  useEffect(() => {
    const onFocus = () => setFocused(true);
    const onBlur = () => setFocused(false);
    window.addEventListener("focus", onFocus);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("blur", onBlur);
    };
  }, []);
  return focused;
}

/** Minimize, maximize or restore, and close, fixed at the top right while the page draws its own frame. */
export function CaptionButtons() {
  const frame = useWindowFrame();
  const focused = useWindowFocused();
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!frame) return;
    let mounted = true;
    const refresh = () => {
      frame.isMaximized().then(
        (value) => {
          if (mounted) setMaximized(value);
        },
        () => undefined,
      );
    };
    refresh();
    const end = frame.onResized(refresh);
    return () => {
      mounted = false;
      end();
    };
  }, [frame]);

  if (!frame) return null;
  return (
    <div
      role="group"
      aria-label="Window"
      className={classNames(
        "fixed top-0 right-0 z-[var(--z-titlebar)] flex h-12 items-stretch",
        focused ? "text-fg" : "text-subtle",
      )}
    >
      <CaptionButton label="Minimize" icon={Minus} onClick={() => frame.minimize()} />
      <CaptionButton
        label={maximized ? "Restore" : "Maximize"}
        icon={maximized ? Copy : Square}
        onClick={() => frame.toggleMaximize()}
      />
      <CaptionButton label="Close" icon={X} tone="close" onClick={() => frame.close()} />
    </div>
  );
}
