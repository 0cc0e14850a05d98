import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConnectPage, checkDaemon, normalizeDaemonAddress } from "./ConnectPage";
import { currentConnection, resetConnection } from "./connection";

afterEach(() => {
  cleanup();
  resetConnection({ base: "", token: null });
});

const reply = (status: number) => vi.fn(async () => ({ status, text: async () => "" }) as Response);

describe("normalizeDaemonAddress", () => {
  it.each([
    ["", ""],
    ["  / ", ""],
    ["https://box.example:3127/", "https://box.example:3127"],
    ["https://box.example:3127/some/path?q=1#frag", "https://box.example:3127"],
    ["http://127.0.0.1:80/", "http://127.0.0.1"],
    ["not a url", null],
    ["box.example:3127", null],
  ])("%j gives %j", (input, expected) => {
    expect(normalizeDaemonAddress(input)).toBe(expected);
  });
});

describe("checkDaemon", () => {
  it("posts the token to /api/auth with credentials", async () => {
    const f = reply(204);
    await expect(checkDaemon("https://d:1", "t", { fetch: f })).resolves.toBeNull();
    expect(f).toHaveBeenCalledWith("https://d:1/api/auth", {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: '{"token":"t"}',
      credentials: "include",
    });
  });

  it.each([
    [401, "That daemon did not accept the token."],
    [500, "That daemon answered with 500."],
  ])("status %i", async (status, text) => {
    await expect(checkDaemon("", null, { fetch: reply(status) })).resolves.toBe(text);
  });

  it.each([
    ["http://d:1", "https:", "A page served over HTTPS cannot reach a daemon over plain HTTP. Put the daemon behind TLS or a tunnel."],
    ["http://d:1", "http:", "Could not reach that daemon. Check the address, and that it was started with --allow-origin for this page."],
    ["https://d:1", "https:", "Could not reach that daemon. Check the address, and that it was started with --allow-origin for this page."],
  ])("unreachable %s from an %s page", async (base, protocol, text) => {
    const f = vi.fn(async () => {
      throw new TypeError("network");
    });
    await expect(checkDaemon(base, null, { fetch: f, pageProtocol: protocol })).resolves.toBe(text);
  });
});

describe("ConnectPage", () => {
  it("a bad address shows the hint and sends nothing", () => {
    const f = reply(200);
    render(<ConnectPage onDone={() => {}} fetch={f} />);
    fireEvent.change(screen.getByLabelText("Address"), { target: { value: "nope" } });
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    expect(screen.getByRole("alert").textContent).toBe("That does not look like a URL. It should read like https://workstation.example:3127");
    expect(f).not.toHaveBeenCalled();
  });

  it("a refused token shows the error; an accepted one sets the connection and calls done", async () => {
    const onDone = vi.fn();
    let status = 401;
    const f = vi.fn(async () => ({ status, text: async () => "" }) as Response);
    render(<ConnectPage onDone={onDone} fetch={f} />);
    expect(document.activeElement).toBe(screen.getByLabelText("Address"));
    fireEvent.change(screen.getByLabelText("Address"), { target: { value: " https://box.example:3127/x " } });
    fireEvent.change(screen.getByLabelText("Token"), { target: { value: " secret " } });
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    await screen.findByText("That daemon did not accept the token.");
    expect(onDone).not.toHaveBeenCalled();
    status = 200;
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(currentConnection()).toEqual({ base: "https://box.example:3127", token: "secret" });
  });
});
