import { spawn } from "node:child_process";
import { findExecutable } from "../agents/locate.ts";
import { childEnv } from "../shell/run.ts";

// Hands a folder or file to the system: its default handler (the file manager for a folder, the
// default app for a file), or the editor. Always one executable with an argument array, never a
// shell, so nothing in a path is ever read as a command. The executables can be pointed elsewhere
// with OSTRAVINE_OPEN_PATH and OSTRAVINE_CODE_PATH (as the agents can).

function systemOpener(): string | null {
  if (process.platform === "win32") return "explorer.exe";
  if (process.platform === "darwin") return findExecutable("open");
  return findExecutable("xdg-open") ?? findExecutable("gio");
}

export class OpenFailed extends Error {}

function launch(file: string, args: string[]): Promise<void> {
  return new Promise((resolve, reject) => {
    let child;
    try {
      child = spawn(file, args, { stdio: "ignore", detached: true, env: childEnv(), windowsHide: true });
    } catch (e) {
      reject(new OpenFailed((e as Error).message));
      return;
    }
    child.once("error", (e) => reject(new OpenFailed(e.message)));
    child.once("spawn", () => {
      child.unref();
      resolve();
    });
  });
}

export async function openWithSystem(target: string): Promise<void> {
  const configured = process.env.OSTRAVINE_OPEN_PATH;
  const file = configured ? findExecutable("open") : systemOpener();
  if (!file) throw new OpenFailed("No program to open files with was found on this computer.");
  const args = file.endsWith("gio") ? ["open", target] : [target];
  await launch(file, args);
}

export async function openInEditor(folder: string): Promise<void> {
  const file = findExecutable("code");
  if (!file) throw new OpenFailed("VS Code (the code command) was not found on this computer.");
  await launch(file, [folder]);
}
