#!/usr/bin/env node
// A scripted stand-in agent for the thread controls, for tests only. Same line protocol as
// scripted-agent.mjs (a "turn" line in, msp notification lines out, "turn/completed" last), plus
// "control" lines ({ type: "control", control: { type, action, ... } }) while a turn runs. Prompt markers:
//   [task]      a shell tool call that runs until it is stopped (it can be moved to the background)
//   [subagent]  a subagent that takes messages until it is stopped
//   [workflow]  a workflow run with two agents, one running and one failed; takes cancel/skip/retry
//   [bigoutput] a tool call with 200 KB of output
// Turns the server starts for a purpose (compact, goal, subagent) answer that purpose.
import { createInterface } from "node:readline";

const out = (method, params) => process.stdout.write(JSON.stringify({ method, params }) + "\n");
// Ends the process once everything written has reached the pipe.
const quit = () => process.stdout.write("", () => process.exit(0));
const inbox = [];
let wake = null;
let interrupted = false;
createInterface({ input: process.stdin }).on("line", (line) => {
  let msg;
  try { msg = JSON.parse(line); } catch { return; }
  if (msg.type === "interrupt") interrupted = true;
  if (msg.type === "models") {
    process.stdout.write(JSON.stringify({ models: [{ modelId: "control-model", displayLabel: "Control", isDefault: true }] }) + "\n", () => process.exit(0));
    return;
  }
  inbox.push(msg);
  wake?.();
});

async function next(type) {
  for (;;) {
    if (interrupted) throw new Error("interrupted");
    const i = inbox.findIndex((m) => m.type === type);
    if (i >= 0) {
      const m = inbox.splice(i, 1)[0];
      return type === "control" ? m.control : m;
    }
    await new Promise((r) => { wake = r; setTimeout(r, 50); });
  }
}

function say(turnId, text) {
  out("item/completed", { item: { itemId: `${turnId}-reply-${Math.random().toString(36).slice(2, 8)}`, kind: "agentMessage", phase: "final_answer", status: "completed", revision: 1, text, turnId } });
}

async function run(first) {
  const { turnId, text, purpose } = first;
  if (purpose?.type === "compact") {
    const itemId = `${turnId}-compaction`;
    out("item/started", { item: { itemId, kind: "compaction", status: "inProgress", revision: 1, turnId } });
    out("item/completed", { item: { itemId, kind: "compaction", status: "completed", outcome: "compacted", tokensBefore: 9000, tokensAfter: 1200, trigger: "manual", revision: 2, turnId } });
    out("session/contextUsage", { usedTokens: 1200, windowTokens: 200000, pressure: "normal" });
    return;
  }
  if (purpose?.type === "goal") {
    const goal = { goal_id: "g1", objective: purpose.objective, status: "active", percent_complete: 40, current_work: "Reading the tests", next_work: "Fixing them", created_at_ms: Date.now(), updated_at_ms: Date.now() };
    out("item/completed", { item: { itemId: `${turnId}-goal`, kind: "toolCall", tool: purpose.action === "set" ? "create_goal" : "report_progress", args: "{}", status: "completed", revision: 1, visibleOutput: JSON.stringify({ goal }), turnId } });
    out("session/goalChanged", { goal: { objective: purpose.objective, status: "active", percentComplete: 40, currentWork: "Reading the tests", nextWork: "Fixing them" } });
    say(turnId, `Working on: ${purpose.objective}`);
    return;
  }
  if (purpose?.type === "subagent") {
    out("item/updated", { item: { itemId: `sub-${purpose.subagentId}`, kind: "subagent", subagentId: purpose.subagentId, status: "completed", controlStatus: purpose.action === "close" ? "closed" : "resultReady", revision: 10, result: { summary: `${purpose.action}: ${purpose.body ?? ""}` }, turnId } });
    return;
  }
  if (text.includes("[bigoutput]")) {
    out("item/completed", { item: { itemId: `${turnId}-big`, kind: "toolCall", tool: "shell", args: JSON.stringify({ command: "yes" }), status: "completed", revision: 1, visibleOutput: "y€\n".repeat(50_000), turnId } });
    return;
  }
  if (text.includes("[task]")) {
    const item = { itemId: `${turnId}-task`, kind: "toolCall", tool: "shell", args: JSON.stringify({ command: "sleep 100" }), status: "inProgress", revision: 1, turnId };
    out("item/started", { item });
    for (;;) {
      const c = await next("control");
      if (c.action === "background" && c.taskId === item.itemId) {
        item.revision++;
        item.background = true;
        out("item/updated", { item });
      } else if (c.action === "stop" || c.action === "stopAll") {
        item.revision++;
        out("item/completed", { item: { ...item, status: "cancelled", background: false } });
        return;
      }
    }
  }
  if (text.includes("[subagent]")) {
    const item = { itemId: "sub-sa-1", kind: "subagent", subagentId: "sa-1", objective: "Check the docs", status: "inProgress", controlStatus: "running", revision: 1, turnId };
    out("item/started", { item });
    for (;;) {
      const c = await next("control");
      if (c.action === "sendMessage") {
        item.revision++;
        out("item/updated", { item: { ...item, result: { text: `Got: ${c.body}` } } });
      } else if (c.action === "stop" || c.action === "interrupt") {
        item.revision++;
        out("item/completed", { item: { ...item, status: "completed", controlStatus: "resultReady", result: { summary: "Stopped early." } } });
        return;
      }
    }
  }
  if (text.includes("[workflow]")) {
    const item = {
      itemId: `${turnId}-wf`, kind: "workflow", workflowRunId: "run-1", status: "inProgress", revision: 1, turnId,
      children: [
        { childId: "c1", attempt: 1, status: "inProgress" },
        { childId: "c2", attempt: 1, status: "failed", terminal: "failed", durationMs: 300 },
      ],
    };
    out("item/started", { item });
    for (;;) {
      const c = await next("control");
      item.revision++;
      if (c.action === "skip") item.children = item.children.map((ch) => (ch.childId === c.childId ? { ...ch, status: "skipped", terminal: "skipped" } : ch));
      if (c.action === "retry") item.children = item.children.map((ch) => (ch.childId === c.childId ? { childId: ch.childId, attempt: ch.attempt + 1, status: "inProgress" } : ch));
      if (c.action === "cancel") {
        out("item/completed", { item: { ...item, status: "cancelled" } });
        return;
      }
      out("item/updated", { item });
    }
  }
  say(turnId, `You said: ${text}`);
}

async function main() {
  const first = await next("turn").catch(() => null);
  if (!first) quit();
  try {
    await run(first);
    out("turn/completed", { terminal: "completed" });
  } catch (e) {
    out("turn/completed", String(e).includes("interrupted") ? { terminal: "cancelled" } : { terminal: "failed", error: { message: String(e) } });
  }
  quit();
}
main();
