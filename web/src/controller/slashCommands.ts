// The controller's slash commands: which folder and thread a typed command is for, running a
// built-in command or a project skill, and the hook through which sending hands commands over.

import type { ApiClient } from "../api/client";
import { errorMessage } from "../api/errors";
import type { ProviderId } from "../api/types";
import { providerOfSession } from "../catalog/catalog";
import {
  builtinCommands,
  findModel,
  INIT_PROMPT,
  listCommands,
  normalizeSkills,
  offered,
  parseEffort,
  parsePermission,
  parseSlash,
  resolveSlash,
  skillPrompt,
  type ParsedSlash,
  type Skill,
} from "../composer/slash";
import type { Platform } from "../store/platform";
import type { SendOptions } from "./messages";
import { ModelsController } from "./models";

const PROVIDER_LABELS: Readonly<Record<ProviderId, string>> = {
  codex: "Codex",
  muse: "Muse",
  antigravity: "Antigravity",
  quorvex: "Quorvex",
  openrouter: "OpenRouter",
};

export abstract class SlashController extends ModelsController {
  /** The goal operations /goal runs; the goals layer above provides them. */
  abstract setGoal(sessionId: string, objective: string, displayText: string, options?: SendOptions): Promise<boolean>;
  abstract goalAction(sessionId: string, action: "pause" | "resume" | "clear"): Promise<boolean>;

  constructor(client: ApiClient, platform?: Platform) {
    super(client, platform);
    this.attachSlash({
      parse: (text) => parseSlash(text),
      resolves: (parsed, sessionId) => this.slashResolves(parsed, sessionId),
      run: (text, parsed, options) => this.runSlash(text, parsed, options),
    });
  }

  /** The project folder of the composer on screen, or null (a chat, or no project at all). */
  composerCwd(): string | null {
    const { route, sessions, prefs, projects } = this.state;
    if (route.kind === "thread") return sessions[route.sessionId]?.cwd ?? null;
    if (route.kind === "new" && route.cwd) return route.cwd;
    return prefs.lastProject ?? projects[0]?.cwd ?? null;
  }

  /** The loaded skills of the folder, as commands see them. */
  skillsOf(cwd: string | null): Skill[] {
    return cwd ? normalizeSkills(this.state.skills[cwd]?.skills ?? []) : [];
  }

  private async slashResolves(parsed: ParsedSlash, sessionId: string): Promise<boolean> {
    const provider = providerOfSession(sessionId);
    const cwd = this.state.sessions[sessionId]?.cwd ?? null;
    if (provider === "muse" && cwd) await this.loadSkills(cwd);
    const skills = provider === "muse" ? this.skillsOf(cwd) : [];
    return resolveSlash(parsed, listCommands(skills, { provider, inThread: true }), skills).kind !== "unknown";
  }

  async runSlash(text: string, parsed: ParsedSlash, options: SendOptions): Promise<boolean> {
    const sessionId = options.sessionId ?? this.routedThread() ?? null;
    const cwd = options.sessionId ? (this.state.sessions[options.sessionId]?.cwd ?? null) : this.composerCwd();
    const provider = sessionId ? providerOfSession(sessionId) : this.state.prefs.provider;
    const match = builtinCommands.find(
      (c) => offered(provider, c.action!) && (c.name === parsed.name || c.aliases.includes(parsed.name)),
    );
    if (provider === "muse" && cwd && (match === undefined || match.action === "skill")) await this.loadSkills(cwd);
    const skills = provider === "muse" ? this.skillsOf(cwd) : [];
    const resolved = resolveSlash(parsed, listCommands(skills, { provider, inThread: true }), skills);
    if (resolved.kind === "unknown") {
      this.toast("info", `No command named /${resolved.name}`, "Pick one from the list, or send the text as a prompt from the menu.");
      return false;
    }
    if (resolved.kind === "skill") return this.runSkill(resolved.skill, resolved.request, text, cwd, options);
    const { command, args } = resolved;
    if (command.needsThread && sessionId === null) {
      this.toast("info", `Open a thread to use /${command.name}`);
      return false;
    }
    const sendOptions: SendOptions = { ...options, displayText: text };
    switch (command.action) {
      case "compact":
        await this.compact(sessionId!);
        return true;
      case "fork":
        return this.fork(sessionId!);
      case "new":
        this.newThread(cwd);
        return true;
      case "resume":
        this.update((s) => (s.paletteOpen ? s : { ...s, paletteOpen: true }));
        return true;
      case "init":
        return this.deliver(INIT_PROMPT, sendOptions);
      case "goal":
        return this.runGoal(args, text, sessionId, options);
      case "model":
        return this.runModel(args);
      case "effort":
        return this.runEffort(args, provider);
      case "permissions":
        return this.runPermissions(args, provider);
      default:
        return false;
    }
  }

  async runSkill(skill: Skill, request: string, text: string, cwd: string | null, options: SendOptions): Promise<boolean> {
    let body: string | null = null;
    if (skill.activation === "user-invocable-only") {
      try {
        const reply = await this.client.skillBody(cwd ?? "", skill.id);
        body = typeof reply === "string" ? reply : "";
      } catch (error) {
        this.toast("error", `Could not load /${skill.name}`, errorMessage(error));
        return false;
      }
    }
    return this.deliver(skillPrompt(skill, request, body), { ...options, displayText: text });
  }

  private async runModel(args: string): Promise<boolean> {
    if (args === "") {
      this.setPicker("model");
      return true;
    }
    const model = findModel(this.state.models, args);
    if (model === null) {
      this.toast("info", `No model named ${args}`, "Type /model to pick from the list.");
      return false;
    }
    await this.setModel(model.modelId);
    return true;
  }

  /** Antigravity's effort menu keeps its own state and takes only low, medium, high or auto. */
  private runEffort(args: string, provider: ProviderId): boolean {
    const antigravity = provider === "antigravity";
    if (args === "") {
      if (antigravity) {
        this.toast("info", "Choose the effort from the toolbar", "Antigravity threads pick their effort from the Reasoning effort menu.");
        return false;
      }
      this.setPicker("effort");
      return true;
    }
    const level = parseEffort(args);
    if (level === undefined) {
      this.toast("info", `Unknown effort level: ${args}`, "Use off, minimal, low, medium, high, xhigh, max or auto.");
      return false;
    }
    if (antigravity && level !== null && level !== "low" && level !== "medium" && level !== "high") {
      this.toast("info", `Antigravity has no ${args} effort`, "Use low, medium, high or auto.");
      return false;
    }
    this.setEffort(level);
    return true;
  }

  /**
   * Only Muse has the permissions menu that the command opens and all four modes; Codex takes its
   * two modes, and the hosted providers always ask before writing.
   */
  private async runPermissions(args: string, provider: ProviderId): Promise<boolean> {
    const name = PROVIDER_LABELS[provider];
    if (provider === "quorvex" || provider === "openrouter") {
      this.toast("info", `${name} permissions are fixed`, "Every file write needs your approval.");
      return false;
    }
    if (args === "") {
      if (provider !== "muse") {
        this.toast("info", "Choose permissions from the toolbar", `${name} threads pick their permissions from the Codex permissions menu.`);
        return false;
      }
      this.setPicker("permissions");
      return true;
    }
    const mode = parsePermission(args);
    if (mode === null) {
      this.toast("info", `Unknown permission mode: ${args}`, "Use ask, unlisted, deny or full.");
      return false;
    }
    if (provider !== "muse" && mode !== "onRequest" && mode !== "promptUnmatched") {
      this.toast("info", `${name} has no ${args} mode`, "Use ask or unlisted.");
      return false;
    }
    if (mode === "allowAll") {
      this.setPicker("confirmFullAccess");
      return true;
    }
    await this.setMode(mode);
    return true;
  }

  private async runGoal(args: string, text: string, sessionId: string | null, options: SendOptions): Promise<boolean> {
    if (args === "") {
      this.toast("info", "Add the goal after /goal", "For example: /goal get the test suite passing");
      return false;
    }
    const word = args.toLowerCase();
    if (word === "pause" || word === "resume" || word === "clear") {
      if (sessionId === null) {
        this.toast("info", `Open a thread to ${word} its goal`);
        return false;
      }
      return this.goalAction(sessionId, word);
    }
    const setGoal = (id: string) => this.setGoal(id, args, text, options);
    if (sessionId !== null) return setGoal(sessionId);
    const cwd = this.newThreadTarget();
    if (cwd === null) return false;
    return this.startThread(cwd, text, setGoal);
  }
}
