import { spawn } from "node:child_process";
import { readdirSync, statSync } from "node:fs";
import { homedir } from "node:os";
import type { RouteModule, ServerContext } from "../context.ts";
import { ApiError } from "../errors.ts";
import { body, z } from "../validate.ts";
import { findExecutable } from "../agents/locate.ts";
import { checkCloneAddress, redactAddress } from "../clone/address.ts";
import { resolveUserPath, PathRefusal } from "../files/paths.ts";
import { childEnv, TailBuffer } from "../shell/run.ts";

// The client waits 60 s for the reply; we answer before that. A clone still running then goes
// on, and when it ends well its project is added and the lists are told to reload.
export const CLONE_WAIT_MS = 50_000;

interface CloneResult {
  ok: boolean;
  message: string;
}

const running = new Set<string>();

function targetState(target: string): "missing" | "empty" | "taken" {
  let st;
  try {
    st = statSync(target);
  } catch (e) {
    const code = (e as NodeJS.ErrnoException).code;
    if (code === "ENOENT") return "missing";
    if (code === "ENOTDIR") return "taken";
    throw e;
  }
  if (!st.isDirectory()) return "taken";
  return readdirSync(target).length === 0 ? "empty" : "taken";
}

function runClone(git: string, url: string, target: string): Promise<CloneResult> {
  return new Promise((resolve) => {
    const err = new TailBuffer(8192);
    const env = { ...childEnv(), GIT_TERMINAL_PROMPT: "0", GCM_INTERACTIVE: "never" };
    // Only https and ssh transports, also for anything the clone itself would fetch; the address
    // comes after "--", so it can never be read as an option.
    const args = ["-c", "protocol.allow=never", "-c", "protocol.https.allow=always", "-c", "protocol.ssh.allow=always", "clone", "--", url, target];
    let child;
    try {
      child = spawn(git, args, { stdio: ["ignore", "ignore", "pipe"], env, windowsHide: true });
    } catch (e) {
      resolve({ ok: false, message: `Could not start git: ${(e as Error).message}` });
      return;
    }
    child.stderr!.on("data", (d: Buffer) => err.push(d));
    child.on("error", (e) => resolve({ ok: false, message: `Could not start git: ${e.message}` }));
    child.on("close", (code) => {
      if (code === 0) resolve({ ok: true, message: "" });
      else {
        const lines = err.text().split(/\r?\n/).map((l) => l.trim()).filter((l) => l && !/^(Cloning into|remote: (Counting|Compressing|Enumerating|Total))/.test(l));
        const why = lines.slice(-3).join(" ") || `git exited with status ${code}`;
        resolve({ ok: false, message: redactAddress(why) });
      }
    });
  });
}

function addClonedProject(ctx: ServerContext, target: string) {
  return ctx.projects.add(target, false);
}

export const cloneRoutes: RouteModule = {
  name: "clone",
  register(app, ctx) {
    app.post("/api/projects/clone", async (c) => {
      const b = await body(c, z.object({ url: z.string(), path: z.string().min(1) }));
      const addr = checkCloneAddress(b.url);
      if (!addr.ok) throw new ApiError(400, "invalidCloneAddress", addr.reason);
      let target: string;
      try {
        target = resolveUserPath(b.path, homedir());
      } catch (e) {
        if (e instanceof PathRefusal) throw new ApiError(e.status, e.kind, e.message);
        throw e;
      }
      if (running.has(target)) throw new ApiError(409, "cloneRunning", `A clone into ${target} is already running.`);
      const state = targetState(target);
      if (state === "taken") throw new ApiError(409, "targetNotEmpty", `${target} already exists and is not an empty folder.`);
      const git = findExecutable("git");
      if (!git) throw new ApiError(502, "gitMissing", "Git is not installed on this computer (the git command was not found).");

      running.add(target);
      const clone = runClone(git, addr.url, target).finally(() => running.delete(target));
      let timer: NodeJS.Timeout | undefined;
      const waited = await Promise.race([
        clone,
        new Promise<"waiting">((r) => (timer = setTimeout(() => r("waiting"), Number(process.env.OSTRAVINE_CLONE_WAIT_MS) || CLONE_WAIT_MS))),
      ]);
      clearTimeout(timer);
      if (waited === "waiting") {
        void clone.then((res) => {
          if (!res.ok) {
            ctx.log.warn("clone failed after the reply", { host: addr.host });
            return;
          }
          try {
            addClonedProject(ctx, target);
            ctx.bus.publish({ type: "sessions-changed" });
          } catch (e) {
            ctx.log.warn("cloned project could not be added", { error: (e as Error).message });
          }
        });
        throw new ApiError(
          504,
          "cloneStillRunning",
          `The clone into ${target} is still running. It keeps going, and the project shows up in the sidebar when it is done.`,
        );
      }
      if (!waited.ok) throw new ApiError(422, "cloneFailed", waited.message);
      const project = addClonedProject(ctx, target);
      ctx.bus.publish({ type: "sessions-changed" });
      return c.json({ project });
    });
  },
};
