// Syntax highlighting through sugar-high, bounded in size, and only in languages we accept.

// The core and the one tokenizer it is called with (the default, JavaScript-like one): the
// package's own entry point reaches every language preset it has.
import { parse, render, type ParseOptions } from "sugar-high/core";
import * as javascript from "sugar-high/lang/javascript";

// The preset is the options the package's own entry point passes; its declared types disagree
// only on an optional callback's arity.
const preset = javascript as unknown as ParseOptions;

function highlight(text: string): string {
  return render(parse(text, preset), {});
}

export const highlightLanguages: readonly string[] = (
  "js jsx ts tsx javascript typescript json jsonc css scss html xml java c cpp cs go rust rs swift kotlin php " +
  "py python rb ruby sh bash zsh shell ps1 powershell sql yaml yml toml lua dart"
).split(" ");

const accepted = new Set(highlightLanguages);

export const extensionLanguages: Readonly<Record<string, string>> = {
  ts: "ts", mts: "ts", cts: "ts", tsx: "tsx", js: "js", mjs: "js", cjs: "js", jsx: "jsx",
  json: "json", jsonc: "jsonc", css: "css", scss: "scss", html: "html", xml: "xml",
  sh: "sh", bash: "bash", zsh: "zsh", ps1: "ps1", yaml: "yaml", yml: "yml", lua: "lua",
  java: "java", c: "c", h: "c", cc: "cpp", cpp: "cpp", hpp: "cpp", cs: "cs", go: "go", rs: "rs",
  swift: "swift", kt: "kotlin", php: "php", py: "py", rb: "rb", sql: "sql", toml: "toml", dart: "dart",
};

export const codeHighlightLimit = 60_000;
export const lineHighlightLimit = 2_000;

export function isHighlightLanguage(language: string): boolean {
  return accepted.has(language.toLowerCase());
}

export function languageOfPath(path: string | null | undefined): string | null {
  if (!path) return null;
  const match = /\.([A-Za-z0-9]+)$/.exec(path);
  if (!match) return null;
  const language = extensionLanguages[match[1].toLowerCase()];
  return language !== undefined && accepted.has(language) ? language : null;
}

// What the highlighter may emit: its own spans and escaped text. Anything else means the input got
// through unescaped, and the caller shows plain text instead.
const ownTag = /<span class="[\w\s-]*"(?: style="[\w\s\-:;()]*")?>|<\/span>/g;

/** The highlighter's HTML for a text, or null when it fails or emits markup of its own. */
export function safeHighlight(text: string): string | null {
  let html: string;
  try {
    html = highlight(text);
  } catch {
    return null;
  }
  return /[<>]/.test(html.replace(ownTag, "")) ? null : html;
}

export function highlightLine(text: string, language: string | null): string | null {
  if (language === null || text === "" || text.length > lineHighlightLimit) return null;
  return safeHighlight(text);
}

/** Highlighted HTML of a code block, or null when it is to be shown as plain text. */
export function highlightCode(code: string, language: string | null): string | null {
  if (code.length > codeHighlightLimit) return null;
  if (language !== null && !isHighlightLanguage(language)) return null;
  return safeHighlight(code);
}
