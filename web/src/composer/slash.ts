// Slash commands: the built-in table and what each provider is offered, the project's skills as
// commands, the parser, the resolver, the menu's ranking and state, the prompt that runs a skill,
// the argument aliases of /effort and /permissions, and the model lookup of /model. Pure.

import type { ApprovalMode, ProviderId, ReasoningEffort } from "../api/types";
import type { ModelEntry } from "../catalog/catalog";
import { asRecord } from "../fold/values";
import type { SkillsState } from "../store/state";
import { modelLabel } from "./models";

export type SkillScope = "user" | "project" | "plugin";

export interface Skill {
  id: string;
  name: string;
  description: string;
  shortDescription?: string;
  argumentHint?: string;
  activation: string;
  scope: SkillScope;
}

export type BuiltinAction =
  | "compact"
  | "model"
  | "effort"
  | "permissions"
  | "fork"
  | "new"
  | "resume"
  | "init"
  | "goal"
  | "skill";

export interface SlashCommand {
  name: string;
  aliases: readonly string[];
  hint: string | null;
  description: string;
  kind: "action" | "skill";
  action: BuiltinAction | null;
  skill: Skill | null;
  needsThread: boolean;
  runsBare: boolean;
}

export interface ParsedSlash {
  name: string;
  args: string;
}

function builtin(
  action: BuiltinAction,
  description: string,
  options: { aliases?: string[]; hint?: string; needsThread?: boolean; runsBare?: boolean } = {},
): SlashCommand {
  return {
    name: action,
    aliases: options.aliases ?? [],
    hint: options.hint ?? null,
    description,
    kind: "action",
    action,
    skill: null,
    needsThread: options.needsThread ?? false,
    runsBare: options.runsBare ?? true,
  };
}

export const builtinCommands: readonly SlashCommand[] = [
  builtin("compact", "Summarize the conversation to free up context", { needsThread: true }),
  builtin("model", "Choose the model", { aliases: ["models"], hint: "[model]" }),
  builtin("effort", "Set how long the model thinks: off, low, medium, high, xhigh, max or auto", { hint: "[level]" }),
  builtin("permissions", "Choose what the provider can do without asking: ask, unlisted, deny or full", { hint: "[mode]" }),
  builtin("fork", "Branch this thread into a new one", { needsThread: true }),
  builtin("new", "Start a new thread in this project", { aliases: ["clear"] }),
  builtin("resume", "Open an earlier thread"),
  builtin("init", "Explore the workspace and create or improve AGENTS.md"),
  builtin("goal", "Set a goal Muse keeps working toward across turns, or pause, resume or clear it", {
    hint: "<objective> | pause | resume | clear",
    runsBare: false,
  }),
  builtin("skill", "Run a skill by name", { hint: "<skill> [request]", runsBare: false }),
];

const everyProvider: ReadonlySet<BuiltinAction> = new Set(["model", "effort", "new", "resume", "init"]);
const hostedAndCodex: ReadonlySet<BuiltinAction> = new Set([...everyProvider, "permissions", "fork"]);

/** Whether the provider is offered the built-in command. */
export function offered(provider: ProviderId, action: BuiltinAction): boolean {
  if (provider === "muse") return true;
  if (provider === "antigravity") return everyProvider.has(action);
  return hostedAndCodex.has(action);
}

/** The part of a skill's name after its last colon, lower-cased. */
export function skillShortName(name: string): string {
  return name.slice(name.lastIndexOf(":") + 1).toLowerCase();
}

/** The skill's one-line summary: its short description, else its first sentence, else all of it. */
export function skillSummary(skill: Pick<Skill, "description" | "shortDescription">): string {
  if (skill.shortDescription) return skill.shortDescription;
  const text = (skill.description ?? "").trim();
  const end = /[.!?](?=\s|$)/g;
  for (let match = end.exec(text); match !== null; match = end.exec(text)) {
    if (match.index > 0) return text.slice(0, match.index + 1);
  }
  return text;
}

export const scopeLabels: Readonly<Record<SkillScope, string>> = { user: "Personal", project: "Project", plugin: "Plugin" };

/** The server's skills, keeping those with an id and a name. */
export function normalizeSkills(list: readonly unknown[]): Skill[] {
  const out: Skill[] = [];
  for (const raw of list) {
    const r = asRecord(raw);
    if (!r || typeof r.id !== "string" || typeof r.name !== "string" || r.name === "") continue;
    const scope = r.scope === "project" || r.scope === "plugin" ? r.scope : "user";
    const skill: Skill = {
      id: r.id,
      name: r.name,
      description: typeof r.description === "string" ? r.description : "",
      activation: typeof r.activation === "string" ? r.activation : "",
      scope,
    };
    if (typeof r.shortDescription === "string" && r.shortDescription !== "") skill.shortDescription = r.shortDescription;
    if (typeof r.argumentHint === "string" && r.argumentHint !== "") skill.argumentHint = r.argumentHint;
    out.push(skill);
  }
  return out;
}

const builtinNames: ReadonlySet<string> = new Set(builtinCommands.flatMap((c) => [c.name, ...c.aliases]));

export interface ListOptions {
  inThread: boolean;
  provider: ProviderId;
}

/** The commands for the menu or the resolver: offered built-ins, then (for Muse) one per skill. */
export function listCommands(skills: readonly Skill[], { inThread, provider }: ListOptions): SlashCommand[] {
  const out = builtinCommands.filter((c) => offered(provider, c.action!) && (inThread || !c.needsThread));
  if (provider !== "muse") return out;
  const taken = new Set(builtinNames);
  for (const skill of skills) {
    const name = skillShortName(skill.name);
    if (name === "" || taken.has(name)) continue;
    taken.add(name);
    out.push({
      name,
      aliases: [],
      hint: skill.argumentHint ?? "[request]",
      description: skillSummary(skill),
      kind: "skill",
      action: null,
      skill,
      needsThread: false,
      runsBare: false,
    });
  }
  return out;
}

const slashPattern = /^\/([A-Za-z0-9][A-Za-z0-9_:.-]*)(?:\s+([\s\S]*))?$/;

export function parseSlash(text: string): ParsedSlash | null {
  const match = slashPattern.exec(text.trim());
  if (match === null) return null;
  return { name: match[1].toLowerCase(), args: (match[2] ?? "").trim() };
}

export type Resolution =
  | { kind: "unknown"; name: string }
  | { kind: "skill"; skill: Skill; request: string }
  | { kind: "action"; command: SlashCommand; args: string };

export function resolveSlash(parsed: ParsedSlash, commands: readonly SlashCommand[], skills: readonly Skill[]): Resolution {
  const command = commands.find((c) => c.name === parsed.name || c.aliases.includes(parsed.name));
  if (command === undefined) return { kind: "unknown", name: parsed.name };
  if (command.kind === "skill" && command.skill) return { kind: "skill", skill: command.skill, request: parsed.args };
  if (command.action !== "skill") return { kind: "action", command, args: parsed.args };
  const words = parsed.args.split(/\s+/).filter((w) => w !== "");
  const word = (words[0] ?? "").replace(/^\//, "").toLowerCase();
  const skill =
    word === ""
      ? undefined
      : (skills.find((s) => s.id.toLowerCase() === word) ??
        skills.find((s) => s.name.toLowerCase() === word) ??
        skills.find((s) => skillShortName(s.name) === word));
  if (skill === undefined) return { kind: "unknown", name: word === "" ? "skill" : `skill ${word}` };
  return { kind: "skill", skill, request: words.slice(1).join(" ").trim() };
}

/** The command's rank for the query (lower is better), or null when it does not match. */
export function commandScore(command: SlashCommand, query: string): number | null {
  if (query === "" || command.name === query || command.aliases.includes(query)) return 0;
  if (command.name.startsWith(query)) return 1;
  if (command.aliases.some((a) => a.startsWith(query))) return 2;
  if (command.name.includes(query)) return 3;
  let at = 0;
  for (const ch of command.name) if (ch === query[at]) at++;
  if (at === query.length) return 4;
  if (query.length >= 3 && command.description.toLowerCase().includes(query)) return 5;
  return null;
}

/** The matching commands, actions and skills each sorted by score; skills first only when strictly better. */
export function rankCommands(commands: readonly SlashCommand[], query: string): SlashCommand[] {
  const q = query.toLowerCase();
  const actions: Array<[number, number, SlashCommand]> = [];
  const skills: Array<[number, number, SlashCommand]> = [];
  commands.forEach((command, index) => {
    const score = commandScore(command, q);
    if (score === null) return;
    (command.kind === "skill" ? skills : actions).push([score, index, command]);
  });
  const order = (a: [number, number, SlashCommand], b: [number, number, SlashCommand]) => a[0] - b[0] || a[1] - b[1];
  actions.sort(order);
  skills.sort(order);
  const best = (list: Array<[number, number, SlashCommand]>) => (list.length === 0 ? Infinity : list[0][0]);
  const groups = best(skills) < best(actions) ? [skills, actions] : [actions, skills];
  return groups.flatMap((group) => group.map((entry) => entry[2]));
}

export type SlashMenuState =
  | { kind: "list"; items: SlashCommand[]; loading: boolean; error: string | null; prefix: string }
  | { kind: "loading" }
  | { kind: "unknown"; name: string };

/** The "/" and the non-space characters after it, or null when the text does not start with "/". */
export function slashToken(text: string): string | null {
  if (!text.startsWith("/")) return null;
  return /^\/\S*/.exec(text)![0];
}

export interface MenuInput {
  text: string;
  caret: number;
  commands: readonly SlashCommand[];
  provider: ProviderId;
  skills: SkillsState | undefined;
}

/** What the slash menu shows for the text and caret, or null for no menu. */
export function slashMenuState({ text, caret, commands, provider, skills }: MenuInput): SlashMenuState | null {
  const token = slashToken(text);
  if (token === null) return null;
  const loading = provider === "muse" && (skills === undefined || skills.status === "loading");
  const error = provider === "muse" && skills?.status === "error" ? skills.error : null;
  if (caret >= 1 && caret <= token.length) {
    const query = token.slice(1).toLowerCase();
    const items = rankCommands(commands, query);
    if (items.length > 0 || query === "") return { kind: "list", items, loading, error, prefix: "/" };
    if (loading) return { kind: "loading" };
    return { kind: "unknown", name: query };
  }
  const skillMatch = /^\/skill\s+(\S*)$/i.exec(text);
  if (skillMatch !== null && caret === text.length) {
    const items = rankCommands(
      commands.filter((c) => c.kind === "skill"),
      skillMatch[1],
    );
    if (items.length > 0) return { kind: "list", items, loading, error, prefix: "/skill " };
  }
  const parsed = parseSlash(text);
  if (parsed === null) return null;
  const skillList = commands.flatMap((c) => (c.skill ? [c.skill] : []));
  const resolved = resolveSlash(parsed, commands, skillList);
  if (resolved.kind !== "unknown") return null;
  if (loading) return { kind: "loading" };
  return { kind: "unknown", name: parsed.name };
}

/** The message that runs a skill; its display text is what the user typed. */
export function skillPrompt(skill: Pick<Skill, "id">, request: string, body: string | null): string {
  const ask = request.trim();
  if (body !== null) {
    return [
      "Muse Code loaded the full instructions for an explicitly invoked skill. Apply these instructions only to the current user turn.",
      `<skill-body id="${skill.id.replace(/[&"<>]/g, (ch) => `&#${ch.charCodeAt(0)};`)}">\n${body.trim()}\n</skill-body>`,
      ask === "" ? "Apply the skill to the conversation so far." : ask,
    ].join("\n\n");
  }
  return `Use skill ${skill.id}: call read_skill with name "${skill.id}" first, then apply it to: ${ask === "" ? "the conversation so far" : ask}`;
}

const effortAliases: ReadonlyArray<readonly [readonly string[], ReasoningEffort | null]> = [
  [["auto"], null],
  [["off", "none"], "none"],
  [["minimal"], "minimal"],
  [["low"], "low"],
  [["medium"], "medium"],
  [["high"], "high"],
  [["xhigh", "extra high", "extra-high"], "xhigh"],
  [["max", "ultra"], "max"],
];

const permissionAliases: ReadonlyArray<readonly [readonly string[], ApprovalMode]> = [
  [["ask", "ask first", "onrequest"], "onRequest"],
  [["unlisted", "ask for unlisted", "promptunmatched"], "promptUnmatched"],
  [["deny", "deny unlisted", "denyunmatched"], "denyUnmatched"],
  [["full", "full access", "allowall"], "allowAll"],
];

/** The effort an argument names: a level, null for auto, undefined for none. */
export function parseEffort(text: string): ReasoningEffort | null | undefined {
  const key = text.trim().toLowerCase();
  const entry = effortAliases.find(([names]) => names.includes(key));
  return entry === undefined ? undefined : entry[1];
}

export function parsePermission(text: string): ApprovalMode | null {
  const key = text.trim().toLowerCase();
  return permissionAliases.find(([names]) => names.includes(key))?.[1] ?? null;
}

/** The model a /model argument names: an exact id or label first, then a prefix. */
export function findModel(models: readonly ModelEntry[], query: string): ModelEntry | null {
  const q = query.trim().toLowerCase();
  if (q === "") return null;
  const texts = (m: ModelEntry) => [m.modelId, m.displayLabel, modelLabel(m.modelId)].map((t) => t.toLowerCase());
  return models.find((m) => texts(m).includes(q)) ?? models.find((m) => texts(m).some((t) => t.startsWith(q))) ?? null;
}

export const INIT_PROMPT =
  "Explore this workspace and create or improve its AGENTS.md: what the project is, how to build, run and test it, how the code is organized, and the conventions a coding agent should follow here.";
