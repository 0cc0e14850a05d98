// Logging goes to standard error only (the shell appends it to server.log). Never pass a
// secret, a token, a key or the body of a provider request to these functions.

function line(level: string, msg: string, fields?: Record<string, unknown>): void {
  let text = `${new Date().toISOString()} ${level} ${msg}`;
  if (fields) {
    for (const [k, v] of Object.entries(fields)) {
      text += ` ${k}=${typeof v === "string" ? JSON.stringify(v) : String(v)}`;
    }
  }
  try {
    process.stderr.write(text + "\n");
  } catch {
    // standard error gone: nothing to do
  }
}

export const log = {
  info: (msg: string, fields?: Record<string, unknown>) => line("info", msg, fields),
  warn: (msg: string, fields?: Record<string, unknown>) => line("warn", msg, fields),
  error: (msg: string, fields?: Record<string, unknown>) => line("error", msg, fields),
};
export type Logger = typeof log;
