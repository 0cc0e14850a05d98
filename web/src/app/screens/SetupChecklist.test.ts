import { describe, expect, it } from "vitest";
import type { Environment } from "../../api/types";
import { setupSteps } from "./SetupChecklist";

const env = (patch: Partial<Environment>): Environment => ({ platform: "linux", museFound: false, multiProvider: false, ...patch });
const url = "https://downloads.invalid/install.ps1";

describe("setupSteps", () => {
  it("elsewhere than Windows, with the agent missing: two steps and no install command", () => {
    const steps = setupSteps(env({}), url);
    expect(steps.map((s) => [s.title, s.state, s.command])).toEqual([
      ["The Muse CLI", "todo", undefined],
      ["Signed in to Muse", "unchecked", "muse login"],
    ]);
    expect(steps[0].detail).toBe("Install Muse so the muse command is on your PATH.");
  });

  it("on Windows with WSL and a non-native runtime: three steps, the first always done", () => {
    const steps = setupSteps(env({ platform: "win32", runtime: "wsl", wslAvailable: true, defaultDistro: null }), url);
    expect(steps.map((s) => [s.title, s.state])).toEqual([
      ["WSL2 with a Linux distro", "done"],
      ["The Muse CLI", "todo"],
      ["Signed in to Muse", "unchecked"],
    ]);
    expect(steps[0].detail).toBe("Using your default distro.");
    expect(steps[1].detail).toContain("or install it inside your WSL distro.");
    expect(steps[1].command).toBe(`irm ${url} | iex`);
  });

  it("on native Windows: Muse for Windows, found at its path and then without a command", () => {
    const missing = setupSteps(env({ platform: "win32", runtime: "native", wslAvailable: true }), url);
    expect(missing[0].title).toBe("Muse for Windows");
    expect(missing[0].command).toBe(`irm ${url} | iex`);
    const found = setupSteps(env({ platform: "win32", wslAvailable: false, museFound: true, musePath: "C:\\bin\\muse.exe" }), url);
    expect(found[0]).toMatchObject({ state: "done", detail: "Found at C:\\bin\\muse.exe.", command: undefined });
  });

  it("offers no piped install command when the build sets no install address", () => {
    const steps = setupSteps(env({ platform: "win32", runtime: "native" }), "");
    expect(steps[0].command).toBeUndefined();
  });
});
