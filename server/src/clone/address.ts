// Which Git addresses the server clones from. Only transports that authenticate the remote and
// cannot run a local command are accepted: https, ssh and the scp-like "user@host:path" form.
// Plain http and git:// (no integrity), file:// and local paths (read the user's own disk), and
// "ext::" or other remote-helper forms (run a command) are refused. A host, user or path that
// starts with "-" is refused too: ssh would read it as an option.

export type CloneAddress =
  | { ok: true; url: string; host: string }
  | { ok: false; reason: string };

const NO_SPACE = /^[^\s\u0000-\u001f\u007f]+$/;
const HOST = /^[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$|^\[[0-9A-Fa-f:.]+\]$/;
const SCP = /^([A-Za-z0-9._~+][A-Za-z0-9._~+-]*)@([^\s:/@]+):(.+)$/;

const bad = (reason: string): CloneAddress => ({ ok: false, reason });

export function checkCloneAddress(input: unknown): CloneAddress {
  if (typeof input !== "string") return bad("The repository address must be text.");
  const text = input.trim();
  if (text === "") return bad("Type a repository address.");
  if (text.length > 2048) return bad("That repository address is too long.");
  if (!NO_SPACE.test(text)) return bad("A repository address cannot contain spaces or control characters.");
  if (text.startsWith("-")) return bad("A repository address cannot start with \"-\".");

  const scheme = /^([A-Za-z][A-Za-z0-9+.-]*):\/\//.exec(text)?.[1]?.toLowerCase();
  if (scheme !== undefined) {
    if (scheme !== "https" && scheme !== "ssh") {
      return bad(
        scheme === "http" || scheme === "git"
          ? `Cloning over ${scheme}:// is not secure. Use an https:// or ssh:// address.`
          : `Addresses of the kind ${scheme}:// cannot be cloned here. Use an https:// or ssh:// address.`,
      );
    }
    let url: URL;
    try {
      url = new URL(text);
    } catch {
      return bad("That does not look like a repository address.");
    }
    const host = url.hostname;
    if (host === "" || host.startsWith("-") || !HOST.test(host)) return bad("That address names no valid host.");
    let user: string;
    try {
      user = decodeURIComponent(url.username);
    } catch {
      return bad("The user name in that address is not valid.");
    }
    if (user.startsWith("-")) return bad("The user name in that address cannot start with \"-\".");
    if (url.pathname === "" || url.pathname === "/") return bad("That address names no repository.");
    return { ok: true, url: text, host };
  }

  if (text.includes("::")) return bad("Remote helper addresses cannot be cloned here.");
  const m = SCP.exec(text);
  if (m) {
    const host = m[2]!;
    const rest = m[3]!;
    if (host.startsWith("-") || !HOST.test(host)) return bad("That address names no valid host.");
    if (rest.startsWith("-")) return bad("The repository path cannot start with \"-\".");
    return { ok: true, url: text, host };
  }
  return bad("Use an https:// or ssh:// address, or one of the form git@host:owner/repo.git.");
}

// A text with the password of every address in it removed (git may quote the address).
export function redactAddress(text: string): string {
  return text.replace(/\b([a-z][a-z0-9+.-]*:\/\/)([^/@\s:]*):[^/@\s]*@/gi, "$1$2@");
}
