import { spawn, type ChildProcess } from "node:child_process";

// The shell may end this server without notice (kill -9, TerminateProcess), and nothing then stops
// the processes we started: agents, the tools they run and shell runs. Two things see to it:
// every agent reads its standard input from us, so it sees end of file when we are gone; and one
// small watchdog process holds the ids of all our children, learns of us ending when its pipe from
// us closes (or when our process id stops answering), and then ends each child with its process
// tree. It is started with the first child, so a server that never runs one never pays for it.
// It runs in a process group of its own and ignores the signals that end a group (Ctrl+C in the
// terminal, a service manager stopping us, a hang-up), so whatever ends the server's group leaves
// the watchdog to end the children; it exits as soon as it has.
const WATCHDOG = `
for (const sig of ["SIGINT", "SIGTERM", "SIGHUP"]) { try { process.on(sig, () => {}); } catch {} }
const ids = new Set();
const win = process.platform === "win32";
const parent = Number(process.argv[1]);
let buf = "";
let done = false;
const reap = () => {
  if (done) return;
  done = true;
  for (const id of ids) {
    try {
      if (win) require("child_process").spawnSync("taskkill", ["/T", "/F", "/PID", String(id)], { windowsHide: true });
      else { try { process.kill(-id, "SIGKILL"); } catch { process.kill(id, "SIGKILL"); } }
    } catch {}
  }
  process.exit(0);
};
process.stdin.setEncoding("utf8");
process.stdin.on("data", (d) => {
  buf += d;
  for (let i = buf.indexOf("\\n"); i >= 0; i = buf.indexOf("\\n")) {
    const m = /^([+-])(\\d+)$/.exec(buf.slice(0, i));
    buf = buf.slice(i + 1);
    if (m) m[1] === "+" ? ids.add(Number(m[2])) : ids.delete(Number(m[2]));
  }
});
process.stdin.on("end", reap);
process.stdin.on("error", reap);
setInterval(() => { try { process.kill(parent, 0); } catch { reap(); } }, 1000);
`;

let watchdog: ChildProcess | null = null;
let failed = false;

function send(line: string): void {
  if (failed) return;
  if (!watchdog) {
    try {
      watchdog = spawn(process.execPath, ["-e", WATCHDOG, String(process.pid)], {
        stdio: ["pipe", "ignore", "ignore"],
        detached: process.platform !== "win32",
        windowsHide: true,
        env: { PATH: process.env.PATH ?? "", SystemRoot: process.env.SystemRoot ?? "" },
      });
    } catch {
      failed = true;
      return;
    }
    watchdog.on("error", () => {
      failed = true;
    });
    watchdog.stdin!.on("error", () => {});
    watchdog.unref();
    (watchdog.stdin as unknown as { unref?: () => void }).unref?.();
  }
  watchdog.stdin!.write(line + "\n");
}

// Puts a child (started with its own process group where the platform has them) under the
// watchdog for as long as it runs.
export function watchChild(child: ChildProcess): void {
  const pid = child.pid;
  if (pid === undefined) return;
  send(`+${pid}`);
  child.once("exit", () => send(`-${pid}`));
}
