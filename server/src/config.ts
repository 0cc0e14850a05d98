// The command line and environment the shell (or a user starting a daemon by hand) gives us.
export interface Config {
  port: number;
  staticDir: string | null;
  dataDir: string | null;
  token: string;
  allowOrigin: string | null;
  brokerAddr: string | null;
  brokerToken: string | null;
  version: string;
}

export class ArgError extends Error {}

function takeValue(argv: string[], i: number, flag: string): string {
  const v = argv[i + 1];
  if (v === undefined) throw new ArgError(`${flag} needs a value`);
  return v;
}

export function parseArgs(argv: string[], env: NodeJS.ProcessEnv, version: string): Config {
  let port: number | null = null;
  let staticDir: string | null = null;
  let dataDir: string | null = null;
  let tokenArg: string | null = null;
  let allowOrigin: string | null = null;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i]!;
    switch (a) {
      case "--port": {
        const v = takeValue(argv, i++, a);
        if (!/^\d{1,5}$/.test(v) || Number(v) > 65535) throw new ArgError(`invalid --port ${JSON.stringify(v)}`);
        port = Number(v);
        break;
      }
      case "--static":
        staticDir = takeValue(argv, i++, a);
        break;
      case "--data-dir":
        dataDir = takeValue(argv, i++, a);
        break;
      case "--token":
        tokenArg = takeValue(argv, i++, a);
        break;
      case "--allow-origin": {
        const v = takeValue(argv, i++, a);
        let origin: string;
        try {
          origin = new URL(v).origin;
        } catch {
          throw new ArgError(`invalid --allow-origin ${JSON.stringify(v)}`);
        }
        if (origin === "null") throw new ArgError(`invalid --allow-origin ${JSON.stringify(v)}`);
        allowOrigin = origin;
        break;
      }
      default:
        throw new ArgError(`unknown argument ${JSON.stringify(a)}`);
    }
  }
  // The shell's token wins over one given by hand.
  const token = env.OSTRAVINE_SERVER_TOKEN || tokenArg;
  if (!token) throw new ArgError("no token: set OSTRAVINE_SERVER_TOKEN or pass --token");
  const brokerAddr = env.OSTRAVINE_CREDENTIAL_BROKER || null;
  const brokerToken = env.OSTRAVINE_CREDENTIAL_TOKEN || null;
  return {
    port: port ?? 0,
    staticDir,
    dataDir,
    token,
    allowOrigin,
    brokerAddr: brokerAddr && brokerToken ? brokerAddr : null,
    brokerToken: brokerAddr && brokerToken ? brokerToken : null,
    version,
  };
}
