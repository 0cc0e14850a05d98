// A gallery of transcript item cards over a store-only controller, for screenshots and for checks
// that only a real browser can make: ?theme=light|dark.
import "./cards.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import type { ThreadItem } from "../../src/fold/types";
import { defaultPreferences } from "../../src/prefs/prefs";
import { ControllerProvider } from "../../src/store/react";
import { emptyThreadState, initialAppState, type AppState } from "../../src/store/state";
import { Store } from "../../src/store/store";
import { FileLinkContext, FilesChanged, ItemView, workspaceFileLinks } from "../../src/thread";
import { TooltipProvider } from "../../src/ui";

const theme = new URLSearchParams(window.location.search).get("theme") === "dark" ? "dark" : "light";
document.documentElement.dataset.theme = theme;

const attack = "</span><img src=x onerror=\"window.__attacked=true\">";
let seq = 0;
const item = (kind: string, fields: Record<string, unknown>): ThreadItem => ({
  itemId: `g${++seq}`,
  kind,
  status: "completed",
  revision: 1,
  ...fields,
});
const call = (tool: string, args: unknown, fields: Record<string, unknown> = {}) =>
  item("toolCall", { tool, args: JSON.stringify(args), ...fields });

const edit = call("edit_file", {
  file_path: "src/cart/total.ts",
  old_string: "export function total(items: Item[]) {\n  return items.reduce((sum, i) => sum + i.price, 0);\n}",
  new_string:
    "export function total(items: Item[], tax = 0) {\n  const net = items.reduce((sum, i) => sum + i.price * i.qty, 0);\n  return net * (1 + tax);\n}",
});

const items: ThreadItem[] = [
  item("reasoning", {
    summary: ["**Looking at the cart** module first, then the tests.", "**Planning the fix**\nThe total ignores quantities."],
  }),
  call("read_file", { path: "src/cart/total.ts" }, { visibleOutput: "export function total(items: Item[]) {...}" }),
  call("grep", { pattern: "total(", path: "src" }),
  edit,
  call("write_file", { path: "src/cart/tax.ts", content: "export const VAT = 0.21;\nexport const reduced = 0.1;\n" }),
  call("bash", { command: "npm test -- cart" }, { visibleOutput: "\u001b[32m✓\u001b[0m cart/total.test.ts (4)\n\nTests  4 passed\n", exitCode: 0 }),
  call("bash", { command: "npm run lint" }, { status: "inProgress", visibleOutput: "Linting 214 files...\nsrc/cart/tax.ts" }),
  call("bash", { command: "rm -rf dist" }, { status: "inProgress" }),
  call("web_fetch", { url: "https://example.dev/docs/tax" }, { status: "failed", failureReason: "The address did not answer within 30 s." }),
  call("ask_user", { questions: [{ id: "q1", question: "Round to cents?" }] }),
  item("userShell", { commandText: "git status --short", visibleOutput: " M src/cart/total.ts\n?? src/cart/tax.ts", exitCode: 0, durationMs: 320 }),
  item("userShell", { commandText: "ls", status: "failed", visibleOutput: "shell sandbox is unavailable" }),
  item("compaction", { tokensBefore: 182_000, tokensAfter: 21_400 }),
  item("userMessage", { text: "Also keep the old signature working." }),
  item("agentMessage", {
    text: [
      "I changed `src/cart/total.ts` so the total counts **quantities** and takes an optional tax rate.",
      "",
      "- Tests: `npm test -- cart` passes",
      "- See [the tax rules](https://example.dev/docs/tax) and [tax.ts](src/cart/tax.ts:1)",
      "",
      "```ts",
      "total(items, VAT); // " + attack,
      "```",
      "",
      "Inline `" + attack + "` and raw " + attack + " stay text.",
      "",
      "| rate | value |",
      "| --- | --- |",
      "| VAT | 21% |",
    ].join("\n"),
  }),
  item("agentMessage", { text: "Now running the whole suite to be sure nothing else", status: "inProgress" }),
];

const gates: Record<string, "approval" | "input"> = { [items[7].itemId]: "approval", [items[9].itemId]: "input" };

const base = initialAppState({ ...defaultPreferences("2026-01-01T00:00:00.000Z"), theme });
const state: AppState = {
  ...base,
  sessions: { m1: { sessionId: "m1", cwd: "/home/dev/shop" } as AppState["sessions"][string] },
  threads: { m1: { ...emptyThreadState(), load: "ready" } },
};
const store = new Store<AppState>(state);
const controller = {
  store,
  state,
  taskAction: async () => true,
  askToRun: async () => true,
  openFile: () => undefined,
};
const links = workspaceFileLinks({ cwd: "/home/dev/shop", open: () => undefined, rawUrl: (_cwd, path) => `/raw/${path}` });

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ControllerProvider controller={controller}>
      <TooltipProvider>
        <FileLinkContext.Provider value={links}>
          <main className="mx-auto flex max-w-[760px] flex-col gap-1 bg-bg p-6 text-fg">
            {items.map((entry) => (
              <ItemView key={entry.itemId} item={entry} gate={gates[entry.itemId] ?? null} sessionId="m1" />
            ))}
            <FilesChanged entries={items} sessionId="m1" className="mt-3" />
          </main>
        </FileLinkContext.Provider>
      </TooltipProvider>
    </ControllerProvider>
  </StrictMode>,
);
