import { describe, expect, it } from "vitest";
import {
  findModel,
  listCommands,
  parseEffort,
  parsePermission,
  parseSlash,
  rankCommands,
  resolveSlash,
  skillPrompt,
  skillSummary,
  slashMenuState,
  type Skill,
} from "./slash";
import { modelEntry } from "./testing/fixtures";

const skill = (name: string, extra: Partial<Skill> = {}): Skill => ({
  id: name,
  name,
  description: `${name} does things. More text.`,
  activation: "auto",
  scope: "project",
  ...extra,
});

const names = (list: { name: string }[]) => list.map((c) => c.name);

describe("command list", () => {
  it.each([
    ["antigravity", true, ["model", "effort", "new", "resume", "init"]],
    ["codex", false, ["model", "effort", "permissions", "new", "resume", "init"]],
    ["codex", true, ["model", "effort", "permissions", "fork", "new", "resume", "init"]],
    ["muse", false, ["model", "effort", "permissions", "new", "resume", "init", "goal", "skill"]],
    ["muse", true, ["compact", "model", "effort", "permissions", "fork", "new", "resume", "init", "goal", "skill"]],
  ] as const)("%s (in a thread: %s)", (provider, inThread, expected) => {
    expect(names(listCommands([skill("review")], { provider, inThread }).filter((c) => c.kind === "action"))).toEqual(expected);
    const skills = listCommands([skill("review")], { provider, inThread }).filter((c) => c.kind === "skill");
    expect(skills.length).toBe(provider === "muse" ? 1 : 0);
  });

  it("names skills by their short name, leaving out clashes with built-ins and earlier skills", () => {
    const list = listCommands([skill("team:Review"), skill("other:review"), skill("models"), skill("fork"), skill("lint")], {
      provider: "muse",
      inThread: false,
    });
    expect(names(list.filter((c) => c.kind === "skill"))).toEqual(["review", "lint"]);
    expect(list.find((c) => c.name === "review")?.hint).toBe("[request]");
  });

  it.each([
    [{ description: "Reviews code. Then more." }, "Reviews code."],
    [{ description: "  What? Really. " }, "What?"],
    [{ description: ".hidden file helper" }, ".hidden file helper"],
    [{ description: "v1.2 release notes" }, "v1.2 release notes"],
    [{ description: "Long one", shortDescription: "Short" }, "Short"],
  ])("summary of %j", (s, expected) => {
    expect(skillSummary(s)).toBe(expected);
  });
});

describe("parsing and resolving", () => {
  it.each([
    ["/model gpt-5", { name: "model", args: "gpt-5" }],
    ["  /MoDeL  ", { name: "model", args: "" }],
    ["/team:review  fix the  bug ", { name: "team:review", args: "fix the  bug" }],
    ["/", null],
    ["/ model", null],
    ["/-x", null],
    ["model", null],
  ])("%j", (text, expected) => {
    expect(parseSlash(text)).toEqual(expected);
  });

  const skills = [skill("team:review", { id: "rev-1" }), skill("lint")];
  const commands = listCommands(skills, { provider: "muse", inThread: true });
  const resolve = (text: string) => resolveSlash(parseSlash(text)!, commands, skills);

  it.each([
    ["/models", { kind: "action", args: "" }],
    ["/clear", { kind: "action", args: "" }],
    ["/review the diff", { kind: "skill", request: "the diff" }],
    ["/skill /REVIEW  look  here ", { kind: "skill", request: "look here" }],
    ["/skill rev-1", { kind: "skill", request: "" }],
    ["/skill team:review x", { kind: "skill", request: "x" }],
    ["/skill", { kind: "unknown", name: "skill" }],
    ["/skill nope now", { kind: "unknown", name: "skill nope" }],
    ["/frobnicate", { kind: "unknown", name: "frobnicate" }],
  ])("%s", (text, expected) => {
    expect(resolve(text)).toMatchObject(expected);
  });

  it.each([
    ["auto", null],
    ["OFF", "none"],
    ["none", "none"],
    [" extra high ", "xhigh"],
    ["extra-high", "xhigh"],
    ["ultra", "max"],
    ["turbo", undefined],
  ])("/effort %s", (arg, expected) => {
    expect(parseEffort(arg)).toBe(expected);
  });

  it.each([
    ["ask first", "onRequest"],
    ["OnRequest", "onRequest"],
    ["ask for unlisted", "promptUnmatched"],
    ["deny", "denyUnmatched"],
    ["full access", "allowAll"],
    ["allowall", "allowAll"],
    ["yolo", null],
  ])("/permissions %s", (arg, expected) => {
    expect(parsePermission(arg)).toBe(expected);
  });

  const model = (modelId: string, displayLabel = modelId) => modelEntry(modelId, { displayLabel });
  const models = [model("spark-large", "Spark Large"), model("spark"), model("muse-spark-1.2-contributor", "Spark contrib")];
  it.each([
    ["spark", "spark"],
    ["SPARK L", "spark-large"],
    ["spark-l", "spark-large"],
    ["muse-spark-1.2", "muse-spark-1.2-contributor"],
    ["", null],
    ["opus", null],
  ])("/model %j", (query, expected) => {
    expect(findModel(models, query)?.modelId ?? null).toBe(expected);
  });
});

describe("ranking", () => {
  const commands = listCommands([skill("summarize"), skill("model-check"), skill("mo")], { provider: "muse", inThread: true });
  it.each([
    ["mdl", ["model", "model-check"]],
    ["summ", ["summarize", "compact"]],
    ["su", ["summarize", "resume"]],
    ["mo", ["mo", "model-check", "model", "permissions"]],
    ["mod", ["model", "effort", "model-check"]],
    ["cle", ["new", "goal"]],
  ])("%s", (query, expected) => {
    expect(names(rankCommands(commands, query))).toEqual(expected);
  });

  it("keeps list order for an empty query, actions first", () => {
    expect(names(rankCommands(commands, "")).slice(0, 3)).toEqual(["compact", "model", "effort"]);
  });
});

describe("menu state", () => {
  const ready = { status: "ready" as const, skills: [], error: null, loadedAt: 1 };
  const commands = listCommands([skill("review")], { provider: "muse", inThread: true });
  const state = (text: string, caret = text.length, skills: typeof ready | null = ready) =>
    slashMenuState({ text, caret, commands, provider: "muse", skills: skills ?? undefined });

  it("lists ranked commands while the caret is in the slash token", () => {
    expect(state("/mo")).toMatchObject({ kind: "list", prefix: "/", loading: false });
    expect(state("/mo some", 2)).toMatchObject({ kind: "list" });
    expect(state("hello")).toBeNull();
  });
  it("shows the unknown row, or the loading row while Muse skills load", () => {
    expect(state("/zzz")).toEqual({ kind: "unknown", name: "zzz" });
    expect(state("/zzz", 4, null)).toEqual({ kind: "loading" });
    expect(state("/zzz arg")).toEqual({ kind: "unknown", name: "zzz" });
    expect(state("/model arg")).toBeNull();
  });
  it("lists skills after /skill", () => {
    expect(state("/skill re")).toMatchObject({ kind: "list", prefix: "/skill ", items: [{ name: "review" }] });
    expect(state("/skill re", 8)).toEqual({ kind: "unknown", name: "skill" });
  });
  it("carries the error of a failed skills load", () => {
    expect(state("/", 1, { status: "error", skills: [], error: "boom", loadedAt: 1 } as never)).toMatchObject({ error: "boom" });
  });
});

describe("skill prompt", () => {
  it("wraps a loaded body and falls back to the conversation", () => {
    expect(skillPrompt({ id: "rev" }, "  ", "  Do it.  ")).toBe(
      "Muse Code loaded the full instructions for an explicitly invoked skill. Apply these instructions only to the current user turn.\n\n" +
        '<skill-body id="rev">\nDo it.\n</skill-body>\n\nApply the skill to the conversation so far.',
    );
  });
  it("asks the agent to read the skill when there is no body", () => {
    expect(skillPrompt({ id: "rev" }, "the diff", null)).toBe(
      'Use skill rev: call read_skill with name "rev" first, then apply it to: the diff',
    );
    expect(skillPrompt({ id: "rev" }, "", null)).toMatch(/apply it to: the conversation so far$/);
  });
  it("keeps an id from closing the element's attribute", () => {
    expect(skillPrompt({ id: 'x"><b' }, "", "b")).toContain('id="x&#34;&#62;&#60;b"');
  });
});
