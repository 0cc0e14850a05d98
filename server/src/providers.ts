import { join } from "node:path";
import { tmpdir } from "node:os";
import type { Config } from "./config.ts";
import { KeyRing } from "./credentials.ts";
import { CliAgentDriver, type CliAgentInfo } from "./agents/cli.ts";
import { HostedDriver } from "./agents/hosted.ts";
import type { AgentDriver, ProviderStatus } from "./agents/types.ts";
import type { ProviderId } from "./sessions.ts";

// The catalogue order: pickers and lists show providers in this order. Install and login commands
// can be set with OSTRAVINE_<NAME>_INSTALL_COMMAND and OSTRAVINE_<NAME>_LOGIN_COMMAND; an agent
// whose official installer we do not know has none (the set-up guide explains it), and one whose
// public documentation we do not know has no guide address.
const CLI_AGENTS: CliAgentInfo[] = [
  {
    id: "codex",
    envName: "CODEX",
    // Codex speaks the Agent Client Protocol through Zed Industries' adapter, `codex-acp`, which
    // runs beside the CLI (or is named with OSTRAVINE_CODEX_PATH); the install action installs both.
    command: "codex-acp",
    adapterFor: { command: "codex", installCommand: "npm install --global @zed-industries/codex-acp" },
    label: "Codex CLI",
    name: "ChatGPT Pro",
    detail: "Codex CLI · subscription",
    installCommand: "npm install --global @openai/codex @zed-industries/codex-acp",
    loginCommand: "codex login",
    docsUrl: "https://developers.openai.com/codex/cli",
  },
  {
    id: "muse",
    envName: "MUSE",
    command: "muse",
    label: "Muse CLI",
    name: "Muse Code Pro",
    detail: "Muse CLI · subscription",
    installCommand: "",
    loginCommand: "muse login",
    docsUrl: "",
  },
  {
    id: "antigravity",
    envName: "ANTIGRAVITY",
    command: "antigravity",
    label: "Antigravity CLI",
    name: "Google AI Pro",
    detail: "Antigravity CLI · subscription",
    installCommand: "",
    loginCommand: "antigravity login",
    docsUrl: "",
  },
];

export interface Providers {
  drivers: AgentDriver[];
  openrouter: HostedDriver;
  quorvex: HostedDriver;
  cli: Map<ProviderId, CliAgentDriver>;
  statuses(refresh: boolean): Promise<ProviderStatus[]>;
  // Drops the cached list after a change of credentials.
  invalidate(): void;
}

export function createProviders(config: Config, env: NodeJS.ProcessEnv = process.env): Providers {
  const broker = config.brokerAddr && config.brokerToken ? { addr: config.brokerAddr, token: config.brokerToken } : null;
  const scratch = config.dataDir ? join(config.dataDir, "chats") : join(tmpdir(), "ostravine-chats");
  const withSettings = (a: CliAgentInfo): CliAgentInfo => ({
    ...a,
    installCommand: env[`OSTRAVINE_${a.envName}_INSTALL_COMMAND`] ?? a.installCommand,
    loginCommand: env[`OSTRAVINE_${a.envName}_LOGIN_COMMAND`] ?? a.loginCommand,
  });
  const cli = new Map(CLI_AGENTS.map((s) => [s.id, new CliAgentDriver(withSettings(s), scratch)] as const));
  const quorvex = new HostedDriver(
    {
      id: "quorvex",
      name: "Quorvex",
      detail: "Managed access · prepaid credits",
      kind: "credits",
      baseUrl: env.OSTRAVINE_QUORVEX_URL || "https://api.quorvex.ai/v1",
      missingKeyMessage: "Quorvex is not connected. Sign in from Settings → Connections.",
    },
    new KeyRing("quorvex", broker, null),
  );
  const openrouter = new HostedDriver(
    {
      id: "openrouter",
      name: "OpenRouter",
      detail: "Your own API key · billed by OpenRouter",
      kind: "api",
      baseUrl: env.OSTRAVINE_OPENROUTER_URL || "https://openrouter.ai/api/v1",
      missingKeyMessage: "No OpenRouter API key is set. Add one in Settings → Connections.",
    },
    new KeyRing("openrouter", broker, env.OPENROUTER_API_KEY || null),
  );
  const drivers: AgentDriver[] = [cli.get("codex")!, cli.get("muse")!, cli.get("antigravity")!, quorvex, openrouter];
  let cached: { at: number; list: ProviderStatus[] } | null = null;
  return {
    drivers,
    openrouter,
    quorvex,
    cli,
    async statuses(refresh) {
      // Plain calls come every minute and on focus: a short cache keeps them cheap.
      if (!refresh && cached && Date.now() - cached.at < 5_000) return cached.list;
      const list = await Promise.all(drivers.map((d) => d.status(refresh)));
      cached = { at: Date.now(), list };
      return list;
    },
    invalidate() {
      cached = null;
    },
  };
}
