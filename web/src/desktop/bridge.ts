// What the page hands to the shell: zoom changes for its webview and external links for the
// system's handler. Both do nothing outside the shell.

import { desktopHost } from "./host";

/** Sets the webview's zoom on every `varquel-zoom` and turns the shell's zoom events into zoom steps. */
export function installZoomBridge(): () => void {
  const host = desktopHost();
  if (!host) return () => undefined;
  const onZoom = (event: Event) => {
    const value = (event as CustomEvent<unknown>).detail;
    let sent: Promise<unknown>;
    try {
      sent = host.invoke("plugin:webview|set_webview_zoom", { label: host.webviewLabel, value });
    } catch (error) {
      sent = Promise.reject(error);
    }
    sent.catch((error: unknown) => console.error("Varquel: webview zoom failed", error));
  };
  window.addEventListener("varquel-zoom", onZoom);
  let subscribed: Promise<(() => unknown) | void>;
  try {
    subscribed = host.listen<unknown>(
      "varquel://zoom",
      (event) => window.dispatchEvent(new CustomEvent("varquel-zoom-step", { detail: event.payload })),
      { target: { kind: "Any" } },
    );
  } catch (error) {
    subscribed = Promise.reject(error);
  }
  subscribed = subscribed.catch((error: unknown) => console.error("Varquel: zoom menu listen failed", error));
  return () => {
    window.removeEventListener("varquel-zoom", onZoom);
    void subscribed.then((unlisten) => unlisten?.()).catch(() => undefined);
  };
}

/** The absolute address a link should open in the system's handler, or null when the page keeps it. */
export function externalLinkTarget(href: string, pageOrigin: string): string | null {
  let url: URL;
  try {
    url = new URL(href, pageOrigin);
  } catch {
    return null;
  }
  if (url.protocol === "mailto:") return url.href;
  if ((url.protocol === "http:" || url.protocol === "https:") && url.origin !== pageOrigin) return url.href;
  return null;
}

function linkAt(target: EventTarget | null): Element | null {
  const start = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  return start?.closest("a[href]") ?? null;
}

/** Hands primary-button clicks on mailto links and links to other origins to the system's handler. */
export function installLinkOpener(): () => void {
  const host = desktopHost();
  if (!host) return () => undefined;
  const onClick = (event: MouseEvent) => {
    if (event.button !== 0 || event.defaultPrevented) return;
    const link = linkAt(event.target);
    const href = link?.getAttribute("href");
    if (href == null) return;
    const url = externalLinkTarget(href, window.location.origin);
    if (url === null) return;
    event.preventDefault();
    try {
      void host.invoke("plugin:opener|open_url", { url }).catch(() => undefined);
    } catch {
      // the link stays unopened, as for any failure of the opener
    }
  };
  document.addEventListener("click", onClick, true);
  return () => document.removeEventListener("click", onClick, true);
}
