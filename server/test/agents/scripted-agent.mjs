#!/usr/bin/env node
// A scripted stand-in for a command-line agent, for tests only. It speaks the drivers' line
// protocol on stdin/stdout: the first line is {"type":"turn",...} (or {"type":"models"}); it writes
// msp notifications as {"method","params"} lines and ends with "turn/completed". Markers in the
// prompt choose the script:
//   [approval]  a shell tool call that waits for an approval decision
//   [question]  a question tool call that waits for an answer
//   [slow]      streams slowly until done, steered or interrupted
// {"type":"title","text"} answers {"title"}.
//   [terse]     completions without their streamed text
//   [fail]      the turn fails;  [crash]  the process exits mid-turn;  [usage]  token usage
//   [work]      reasoning, a command with output, a file edit and a subagent before the reply
// Any other prompt gets a short streamed reply. An interrupt line ends the turn as cancelled.
import { createInterface } from "node:readline";

const DELAY = Number(process.env.SCRIPTED_AGENT_DELAY_MS ?? 5);
const name = process.argv[1].split("/").pop();
const out = (method, params) => process.stdout.write(JSON.stringify({ method, params }) + "\n");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const rl = createInterface({ input: process.stdin });
const inbox = [];
let wake = null;
let interrupted = false;
rl.on("line", (line) => {
  let msg;
  try { msg = JSON.parse(line); } catch { return; }
  if (msg.type === "interrupt") interrupted = true;
  if (msg.type === "models") return listModels();
  if (msg.type === "title") {
    const words = String(msg.text).replace(/\[\w+\]/g, "").trim().split(/\s+/).slice(0, 4).join(" ");
    return process.stdout.write(JSON.stringify({ title: `About ${words} (${msg.modelId ?? "default"})` }) + "\n", () => process.exit(0));
  }
  inbox.push(msg);
  wake?.();
});
rl.on("close", () => { if (!started) process.exit(0); setTimeout(() => process.exit(0), 50); });

async function next(type) {
  for (;;) {
    if (interrupted) throw new Error("interrupted");
    const i = inbox.findIndex((m) => m.type === type);
    if (i >= 0) return inbox.splice(i, 1)[0];
    await new Promise((r) => { wake = r; setTimeout(r, 50); });
  }
}

async function stream(itemId, turnId, text, pieces, delay) {
  out("item/started", { item: { itemId, kind: "agentMessage", status: "inProgress", revision: 1, text: "", turnId } });
  const size = Math.max(1, Math.ceil(text.length / pieces));
  for (let i = 0; i < text.length; i += size) {
    if (interrupted) throw new Error("interrupted");
    steerCheck(turnId);
    out("item/delta", { itemId, delta: text.slice(i, i + size), turnId });
    await sleep(delay);
  }
  // [terse]: the completion leaves the text out, as the client keeps the streamed one
  const final = { itemId, kind: "agentMessage", phase: "final_answer", status: "completed", revision: 2, turnId };
  if (!terse) final.text = text;
  out("item/completed", { item: final });
}
let terse = false;

let steerCount = 0;
function steerCheck(turnId) {
  const i = inbox.findIndex((m) => m.type === "steer");
  if (i < 0) return;
  const s = inbox.splice(i, 1)[0];
  steerCount++;
  out("item/completed", { item: { itemId: `steer-ack-${steerCount}`, kind: "agentMessage", status: "completed", revision: 1, text: `Noted: ${s.text}`, turnId } });
}

let started = false;
async function main() {
  const first = await next("turn").catch(() => null) ?? null;
  if (!first) return;
  started = true;
  const { turnId, text } = first;
  terse = text.includes("[terse]");
  try {
    if (text.includes("[crash]")) {
      out("item/started", { item: { itemId: `${turnId}-a`, kind: "agentMessage", status: "inProgress", revision: 1, turnId } });
      process.stderr.write("scripted agent: crashing on purpose\n");
      process.exit(3);
    }
    if (text.includes("[fail]")) {
      out("turn/completed", { terminal: "failed", error: { kind: "scripted", message: "The scripted agent failed on purpose.", retryable: true } });
      return;
    }
    if (text.includes("[approval]")) {
      const itemId = `${turnId}-tool`;
      const args = JSON.stringify({ command: "ls -la" });
      out("item/started", { item: { itemId, kind: "toolCall", tool: "shell", args, status: "inProgress", revision: 1, turnId } });
      out("approval/requested", {
        approvalId: `${turnId}-approval`,
        itemId,
        currentRequirementId: "req-1",
        subject: { kind: "shell", command: "ls -la", stages: [{ argv: ["ls", "-la"] }] },
        availableChoices: [
          { choiceId: "allow-once", label: "Allow once", decision: "approved" },
          { choiceId: "allow-always", label: "Always allow ls", decision: "approved", rulePreview: "shell(ls *)" },
          { choiceId: "deny", label: "Deny", decision: "denied", acceptsFeedback: true },
        ],
      });
      const d = await next("approval");
      const ok = d.decision === "approved";
      out("item/completed", { item: { itemId, kind: "toolCall", tool: "shell", args, status: ok ? "completed" : "rejected", revision: 2, visibleOutput: ok ? "total 0\n" : "", turnId } });
      await stream(`${turnId}-a`, turnId, ok ? "The command ran." : `You denied it${d.feedback ? `: ${d.feedback}` : "."}`, 3, DELAY);
    } else if (text.includes("[question]")) {
      const itemId = `${turnId}-ask`;
      out("item/started", { item: { itemId, kind: "toolCall", tool: "ask_question", args: JSON.stringify({ questions: [{ id: "q1", question: "Which colour?" }] }), status: "inProgress", revision: 1, turnId } });
      out("userInput/requested", {
        userInputId: itemId,
        itemId,
        questions: [{ id: "q1", header: "Colour", question: "Which colour?", options: [{ label: "Red", description: "warm" }, { label: "Blue", description: "cool" }], selection: { mode: "single" } }],
      });
      const a = await next("userInput");
      const answer = a.outcome === "answered" ? (a.answers[0]?.selectedLabel ?? a.answers[0]?.freeText ?? "?") : a.outcome;
      out("item/completed", { item: { itemId, kind: "toolCall", tool: "ask_question", status: "completed", revision: 2, visibleOutput: String(answer), turnId } });
      await stream(`${turnId}-a`, turnId, `You chose ${answer}.`, 2, DELAY);
    } else if (text.includes("[work]")) {
      out("item/started", { item: { itemId: `${turnId}-r`, kind: "reasoning", status: "inProgress", revision: 1, summary: [], turnId } });
      out("item/delta", { itemId: `${turnId}-r`, field: "summary.0", delta: "Reading the build script first.", turnId });
      out("item/completed", { item: { itemId: `${turnId}-r`, kind: "reasoning", status: "completed", revision: 2, summary: ["Reading the build script first."], turnId } });
      const shellArgs = JSON.stringify({ command: "npm run build" });
      out("item/started", { item: { itemId: `${turnId}-sh`, kind: "toolCall", tool: "shell", args: shellArgs, status: "inProgress", revision: 1, turnId } });
      await sleep(DELAY);
      out("item/completed", { item: { itemId: `${turnId}-sh`, kind: "toolCall", tool: "shell", args: shellArgs, status: "completed", revision: 2, visibleOutput: "> build\nsrc/app.ts:2 greeting is not defined\n", turnId } });
      const editArgs = JSON.stringify({ file_path: "src/app.ts", old_string: "export const name = 1;\nconsole.log(greeting);", new_string: "export const name = 1;\nconst greeting = \"hello\";\nconsole.log(greeting);" });
      out("item/completed", { item: { itemId: `${turnId}-ed`, kind: "toolCall", tool: "edit_file", args: editArgs, status: "completed", revision: 1, turnId } });
      out("item/completed", { item: { itemId: `${turnId}-sub`, kind: "subagent", status: "completed", revision: 1, subagentId: "sub-1", objective: "Check the other entry points", controlStatus: "resultReady", result: { summary: "The other entry points build cleanly." }, usage: { inputTokens: 5200, outputTokens: 800 }, turnId } });
      await stream(`${turnId}-a`, turnId, "Fixed the build: `greeting` is now defined in src/app.ts, and the other entry points were fine.", 8, DELAY);
    } else if (text.includes("[slow]")) {
      await stream(`${turnId}-a`, turnId, "Working slowly. ".repeat(60), 60, 100);
    } else {
      out("item/started", { item: { itemId: `${turnId}-r`, kind: "reasoning", status: "inProgress", revision: 1, summary: [], turnId } });
      out("item/delta", { itemId: `${turnId}-r`, field: "summary.0", delta: "Thinking about it.", turnId });
      out("item/completed", { item: { itemId: `${turnId}-r`, kind: "reasoning", status: "completed", revision: 2, summary: ["Thinking about it."], turnId } });
      await stream(`${turnId}-a`, turnId, `Hello from ${name}. You said: ${text}`, 5, DELAY);
    }
    if (text.includes("[usage]")) {
      out("session/tokenUsage", { turnId, modelId: first.modelId ?? "scripted-fast", usage: { inputTokens: 120, outputTokens: 30, cachedTokens: 20 }, promptTokens: 120, totalTokens: 150 });
      out("session/contextUsage", { usedTokens: 150, windowTokens: 200000, pressure: "normal" });
      out("allowance", { tier: "Pro", windows: [{ label: "5 hours", usedPercent: 12.5, resetsAtMs: Date.now() + 3600_000 }] });
    }
    steerCheck(turnId);
    out("turn/completed", { terminal: "completed" });
  } catch (e) {
    if (String(e).includes("interrupted")) out("turn/completed", { terminal: "cancelled" });
    else out("turn/completed", { terminal: "failed", error: { message: String(e) } });
  }
}

// A model list request: {"type":"models"} on the first line.
function listModels() {
  process.stdout.write(JSON.stringify({ models: [
    { modelId: "scripted-fast", displayLabel: "Scripted fast", isDefault: true, contextLimit: 200000 },
    { modelId: "scripted-deep", displayLabel: "Scripted deep", description: "A slower scripted model" },
  ] }) + "\n", () => process.exit(0));
}
main().then(() => process.exit(0));
