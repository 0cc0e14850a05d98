import { stat } from "node:fs/promises";
import type { Context } from "hono";
import type { RouteModule, ServerContext } from "../context.ts";
import { ApiError } from "../errors.ts";
import { body, param, z } from "../validate.ts";
import { isoOf } from "../time.ts";
import { runShellCommand } from "../shell/run.ts";
import { saveShellRun, shellRunsOf, type ShellRun } from "../shell/store.ts";

// The end of a command's output that is kept (the client marks a cut run "[earlier output
// dropped]"), and how long a command may run: the client waits 150 s for the reply.
export const SHELL_OUTPUT_CAP = 128 * 1024;
export const SHELL_TIMEOUT_MS = 140_000;

const busy = new Set<string>();

// Runs a "!" command of a project thread with the user's shell in the thread's folder, records
// it with the thread and pushes it on the stream. Neither the command nor its output is logged.
async function runFor(c: Context, ctx: ServerContext): Promise<ShellRun> {
  const id = param(c, "id");
  const b = await body(c, z.object({ command: z.string().trim().min(1).max(100_000) }));
  const row = ctx.sessions.require(id);
  if (row.cwd === null) throw new ApiError(400, "noProject", "Commands run in a project; this thread has no project folder.");
  try {
    if (!(await stat(row.cwd)).isDirectory()) throw new Error();
  } catch {
    throw new ApiError(404, "folderNotFound", `The project folder ${row.cwd} does not exist.`);
  }
  if (busy.has(id)) throw new ApiError(409, "shellBusy", "A command is already running in this thread.");
  busy.add(id);
  try {
    const at = isoOf(Date.now());
    const res = await runShellCommand(b.command, { cwd: row.cwd, capBytes: SHELL_OUTPUT_CAP, timeoutMs: Number(process.env.OSTRAVINE_SHELL_TIMEOUT_MS) || SHELL_TIMEOUT_MS });
    const run = saveShellRun(ctx.db, id, { command: b.command, output: res.output, exitCode: res.exitCode, durationMs: res.durationMs, truncated: res.truncated, at });
    ctx.bus.publish({ type: "shell-run", sessionId: id, run });
    return run;
  } finally {
    busy.delete(id);
  }
}

export const shellRoutes: RouteModule = {
  name: "shell",
  register(app, ctx) {
    ctx.hooks.transcriptParts.push((sessionId) => ({ shellRuns: shellRunsOf(ctx.db, sessionId) }));
    app.post("/api/sessions/:id/shell-proxy", async (c) => c.json({ run: await runFor(c, ctx) }));
    app.post("/api/sessions/:id/shell", async (c) => {
      await runFor(c, ctx);
      return c.json({ ok: true });
    });
  },
};
