import { randomUUID } from "node:crypto";
import type { Db } from "../db.ts";

export interface ShellRun {
  id: string;
  command: string;
  output: string;
  exitCode: number | null;
  durationMs: number | null;
  truncated: boolean;
  at: string;
}

interface Row {
  id: string;
  command: string;
  output: string;
  exit_code: number | null;
  duration_ms: number | null;
  truncated: number;
  at: string;
}

const toRun = (r: Row): ShellRun => ({
  id: r.id,
  command: r.command,
  output: r.output,
  exitCode: r.exit_code,
  durationMs: r.duration_ms,
  truncated: r.truncated === 1,
  at: r.at,
});

export function saveShellRun(db: Db, sessionId: string, run: Omit<ShellRun, "id">): ShellRun {
  const id = `run-${randomUUID()}`;
  db.run(
    "INSERT INTO shell_runs(id, session_id, command, output, exit_code, duration_ms, truncated, at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
    id, sessionId, run.command, run.output, run.exitCode, run.durationMs, run.truncated ? 1 : 0, run.at,
  );
  return { id, ...run };
}

export function shellRunsOf(db: Db, sessionId: string): ShellRun[] {
  return db.all<Row>("SELECT * FROM shell_runs WHERE session_id = ? ORDER BY at, rowid", sessionId).map(toRun);
}
