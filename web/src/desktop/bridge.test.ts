import { afterEach, describe, expect, it, vi } from "vitest";
import { externalLinkTarget, installLinkOpener, installZoomBridge } from "./bridge";
import { installFakeHost, settle } from "./testing/fakeHost";
import type { FakeHost } from "./testing/fakeHost";

let host: FakeHost | null = null;
const cleanups: (() => void)[] = [];

afterEach(() => {
  host?.remove();
  host = null;
  cleanups.splice(0).forEach((c) => c());
  document.body.innerHTML = "";
  vi.restoreAllMocks();
});

describe("externalLinkTarget", () => {
  const origin = "http://127.0.0.1:3137";
  it.each<[string, string | null]>([
    ["https://example.org/a?b#c", "https://example.org/a?b#c"],
    ["http://127.0.0.1:4000/", "http://127.0.0.1:4000/"],
    ["mailto:someone@example.org", "mailto:someone@example.org"],
    ["http://127.0.0.1:3137/other", null],
    ["/relative/path", null],
    ["#/thread/x", null],
    ["tel:+4912345", null],
    ["ftp://example.org/file", null],
    ["javascript:alert(1)", null],
    ["http://[bad", null],
  ])("%s", (href, expected) => {
    expect(externalLinkTarget(href, origin)).toBe(expected);
  });
});

describe("installLinkOpener", () => {
  function link(href: string, attrs: Record<string, string> = {}): HTMLAnchorElement {
    const a = document.createElement("a");
    a.setAttribute("href", href);
    for (const [k, v] of Object.entries(attrs)) a.setAttribute(k, v);
    const inner = document.createElement("span");
    inner.textContent = "go";
    a.append(inner);
    document.body.append(a);
    return a;
  }

  function click(target: Element, init: MouseEventInit = {}): boolean {
    return target.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init }));
  }

  function opened(): unknown[] {
    return host!.calls.filter((c) => c.command === "plugin:opener|open_url").map((c) => c.args.url);
  }

  it("does nothing outside the shell", () => {
    cleanups.push(installLinkOpener());
    expect(click(link("https://example.org/"))).toBe(true);
  });

  it("opens external links, with or without modifiers, and cancels the page's navigation", () => {
    host = installFakeHost();
    cleanups.push(installLinkOpener());
    const external = link("https://example.org/docs");
    expect(click(external.firstElementChild!)).toBe(false);
    expect(click(external, { ctrlKey: true })).toBe(false);
    expect(click(link("mailto:a@example.org"))).toBe(false);
    expect(opened()).toEqual(["https://example.org/docs", "https://example.org/docs", "mailto:a@example.org"]);
  });

  it("leaves same-origin, tel, middle-button and already cancelled clicks alone", () => {
    host = installFakeHost();
    cleanups.push(installLinkOpener());
    const cancel = (e: Event) => e.preventDefault();
    window.addEventListener("click", cancel, { capture: true, once: true });
    cleanups.push(() => window.removeEventListener("click", cancel, { capture: true }));
    click(link("https://example.org/cancelled"));
    expect(click(link(`${window.location.origin}/page`))).toBe(true);
    expect(click(link("tel:+4912345"))).toBe(true);
    expect(click(link("https://example.org/"), { button: 1 })).toBe(true);
    expect(opened()).toEqual([]);
  });

  it("drops a failure of the opener", async () => {
    host = installFakeHost({ "plugin:opener|open_url": new Error("no handler") });
    cleanups.push(installLinkOpener());
    expect(click(link("https://example.org/"))).toBe(false);
    await settle();
  });
});

describe("installZoomBridge", () => {
  it("does nothing outside the shell", () => {
    const listen = vi.spyOn(window, "addEventListener");
    cleanups.push(installZoomBridge());
    expect(listen).not.toHaveBeenCalled();
  });

  it("sets the webview zoom and turns the shell's zoom events into zoom steps", async () => {
    host = installFakeHost();
    cleanups.push(installZoomBridge());
    await settle();
    window.dispatchEvent(new CustomEvent("varquel-zoom", { detail: 1.25 }));
    expect(host.calls.find((c) => c.command === "plugin:webview|set_webview_zoom")?.args).toEqual({
      label: "main",
      value: 1.25,
    });
    expect(host.listeners.map((l) => [l.event, l.target])).toEqual([["varquel://zoom", { kind: "Any" }]]);
    const steps: unknown[] = [];
    const onStep = (e: Event) => steps.push((e as CustomEvent).detail);
    window.addEventListener("varquel-zoom-step", onStep);
    cleanups.push(() => window.removeEventListener("varquel-zoom-step", onStep));
    host.emit("varquel://zoom", "in");
    host.emit("varquel://zoom", "reset");
    expect(steps).toEqual(["in", "reset"]);
  });

  it("reports a failed zoom and a failed subscription to the console", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const zoomFailure = new Error("zoom refused");
    const listenFailure = new Error("listen refused");
    host = installFakeHost({ "plugin:webview|set_webview_zoom": zoomFailure, "plugin:event|listen": listenFailure });
    cleanups.push(installZoomBridge());
    window.dispatchEvent(new CustomEvent("varquel-zoom", { detail: 2 }));
    await settle();
    expect(error.mock.calls).toEqual(
      expect.arrayContaining([
        ["Varquel: webview zoom failed", zoomFailure],
        ["Varquel: zoom menu listen failed", listenFailure],
      ]),
    );
  });
});
