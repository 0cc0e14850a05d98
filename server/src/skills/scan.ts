import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { isInside, realLocation } from "../files/paths.ts";

// Skills are folders holding a SKILL.md: a front matter block of "key: value" lines between two
// "---" lines, then the instructions. Project skills live in <project>/.muse/skills/<name>/,
// personal ones in ~/.muse/skills/<name>/. A project skill hides a personal one of the same id.

export interface Skill {
  id: string;
  name: string;
  description: string;
  shortDescription?: string;
  argumentHint?: string;
  activation: string;
  scope: "user" | "project";
}

export const SKILL_DIR = path.join(".muse", "skills");
const ID = /^[A-Za-z0-9_][A-Za-z0-9_.:-]{0,127}$/;
const MAX_SKILL_BYTES = 256 * 1024;

export function parseSkillFile(text: string): { meta: Record<string, string>; body: string } {
  const meta: Record<string, string> = {};
  const t = text.replace(/^\uFEFF/, "");
  const m = /^---\r?\n([\s\S]*?)\r?\n---[ \t]*(?:\r?\n|$)/.exec(t);
  if (!m) return { meta, body: t };
  for (const line of m[1]!.split(/\r?\n/)) {
    const kv = /^([A-Za-z][A-Za-z0-9_-]*)\s*:\s*(.*)$/.exec(line);
    if (!kv) continue;
    let v = kv[2]!.trim();
    if ((v.startsWith('"') && v.endsWith('"') && v.length >= 2) || (v.startsWith("'") && v.endsWith("'") && v.length >= 2)) v = v.slice(1, -1);
    meta[kv[1]!.toLowerCase().replace(/_/g, "-")] = v;
  }
  return { meta, body: t.slice(m[0].length) };
}

function readSkill(dir: string, id: string, scope: Skill["scope"]): Skill | null {
  const file = path.join(dir, id, "SKILL.md");
  let real: string;
  try {
    real = realLocation(file);
  } catch {
    return null;
  }
  if (!isInside(dir, real)) return null;
  let text: string;
  try {
    const st = statSync(real);
    if (!st.isFile() || st.size > MAX_SKILL_BYTES) return null;
    text = readFileSync(real, "utf8");
  } catch {
    return null;
  }
  const { meta } = parseSkillFile(text);
  const skill: Skill = {
    id,
    name: meta.name || id,
    description: meta.description ?? "",
    activation: meta.activation || "model-invocable",
    scope,
  };
  if (meta["short-description"]) skill.shortDescription = meta["short-description"];
  if (meta["argument-hint"]) skill.argumentHint = meta["argument-hint"];
  return skill;
}

// The real skills folder under `base`, or null when there is none or it leads out of `base`.
function skillDir(base: string | null): string | null {
  if (base === null) return null;
  try {
    const realBase = realLocation(base);
    const real = realLocation(path.join(realBase, SKILL_DIR));
    return isInside(realBase, real) && statSync(real).isDirectory() ? real : null;
  } catch {
    return null;
  }
}

function skillsIn(realDir: string | null, scope: Skill["scope"]): Skill[] {
  if (realDir === null) return [];
  let names: string[];
  try {
    names = readdirSync(realDir).filter((n) => ID.test(n)).sort();
  } catch {
    return [];
  }
  return names.map((n) => readSkill(realDir, n, scope)).filter((s): s is Skill => s !== null);
}

// The skills for a project folder (real path), project skills first.
export function listSkills(projectRoot: string, home: string | null): Skill[] {
  const project = skillsIn(skillDir(projectRoot), "project");
  const ids = new Set(project.map((s) => s.id));
  const user = skillsIn(skillDir(home), "user").filter((s) => !ids.has(s.id));
  return [...project, ...user];
}

// The instructions of one skill, by id; null when there is no such skill.
export function skillBody(projectRoot: string, home: string | null, id: string): string | null {
  if (!ID.test(id)) return null;
  for (const realDir of [skillDir(projectRoot), skillDir(home)]) {
    if (realDir === null || !readSkill(realDir, id, "project")) continue;
    const real = realLocation(path.join(realDir, id, "SKILL.md"));
    return parseSkillFile(readFileSync(real, "utf8")).body.trim();
  }
  return null;
}
