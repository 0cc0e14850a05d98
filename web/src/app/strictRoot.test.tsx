import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { createController } from "../controller";
import { FakeApi } from "../controller/testing/fakeApi";
import { AppRoot } from "./AppRoot";
import { installMatchMedia } from "./testing/media";
import type { MediaControl } from "./testing/media";

let media: MediaControl;
beforeEach(() => {
  media = installMatchMedia();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  media.restore();
});

it("the real controller survives strict mode's start, stop, start: it boots and listens to the stream", async () => {
  const api = new FakeApi();
  const { unmount } = render(
    <StrictMode>
      <AppRoot client={api.client} createController={(client) => createController(client)} />
    </StrictMode>,
  );
  await waitFor(() => expect(document.querySelector("main")).not.toBeNull());
  expect(screen.queryByText("Starting Ostravine")).toBeNull();
  // The stream subscription of the second start is the live one.
  act(() => api.emit({ type: "sessions-changed" } as never));
  expect(api.names("probeEnvironment").length).toBeGreaterThanOrEqual(1);
  unmount();
  expect(() => api.emit({ type: "sessions-changed" } as never)).toThrow("nobody subscribed");
});
