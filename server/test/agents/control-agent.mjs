#!/usr/bin/env node
// A scripted stand-in agent for the thread controls, for tests only: an Agent Client Protocol
// agent (see kit.mjs) that announces our extensions for controls and sends its items as thread
// notifications through them. Controls ({ type, action, ... }) arrive while a prompt runs. Prompt
// markers:
//   [task]      a shell tool call that runs until it is stopped (it can be moved to the background)
//   [subagent]  a subagent that takes messages until it is stopped
//   [workflow]  a workflow run with two agents, one running and one failed; takes cancel/skip/retry
//   [bigoutput] a tool call with 200 KB of output
// Turns the server starts for a purpose (compact, goal, subagent) answer that purpose.
import { serveAgent } from "./kit.mjs";

async function run(ctx) {
  const { turnId, text, purpose } = ctx;
  const out = ctx.msp;
  const say = (_turnId, t) => out("item/completed", { item: { itemId: `${turnId}-reply-${Math.random().toString(36).slice(2, 8)}`, kind: "agentMessage", phase: "final_answer", status: "completed", revision: 1, text: t, turnId } });
  const next = async () => {
    const m = await ctx.next("control");
    if (!m) throw new Error("interrupted");
    return m.control;
  };
  if (purpose?.type === "compact") {
    const itemId = `${turnId}-compaction`;
    await out("item/started", { item: { itemId, kind: "compaction", status: "inProgress", revision: 1, turnId } });
    await out("item/completed", { item: { itemId, kind: "compaction", status: "completed", outcome: "compacted", tokensBefore: 9000, tokensAfter: 1200, trigger: "manual", revision: 2, turnId } });
    await out("session/contextUsage", { usedTokens: 1200, windowTokens: 200000, pressure: "normal" });
    return;
  }
  if (purpose?.type === "goal") {
    const goal = { goal_id: "g1", objective: purpose.objective, status: "active", percent_complete: 40, current_work: "Reading the tests", next_work: "Fixing them", created_at_ms: Date.now(), updated_at_ms: Date.now() };
    await out("item/completed", { item: { itemId: `${turnId}-goal`, kind: "toolCall", tool: purpose.action === "set" ? "create_goal" : "report_progress", args: "{}", status: "completed", revision: 1, visibleOutput: JSON.stringify({ goal }), turnId } });
    await out("session/goalChanged", { goal: { objective: purpose.objective, status: "active", percentComplete: 40, currentWork: "Reading the tests", nextWork: "Fixing them" } });
    await say(turnId, `Working on: ${purpose.objective}`);
    return;
  }
  if (purpose?.type === "subagent") {
    await out("item/updated", { item: { itemId: `sub-${purpose.subagentId}`, kind: "subagent", subagentId: purpose.subagentId, status: "completed", controlStatus: purpose.action === "close" ? "closed" : "resultReady", revision: 10, result: { summary: `${purpose.action}: ${purpose.body ?? ""}` }, turnId } });
    return;
  }
  if (text.includes("[bigoutput]")) {
    await out("item/completed", { item: { itemId: `${turnId}-big`, kind: "toolCall", tool: "shell", args: JSON.stringify({ command: "yes" }), status: "completed", revision: 1, visibleOutput: "y€\n".repeat(50_000), turnId } });
    return;
  }
  if (text.includes("[task]")) {
    const item = { itemId: `${turnId}-task`, kind: "toolCall", tool: "shell", args: JSON.stringify({ command: "sleep 100" }), status: "inProgress", revision: 1, turnId };
    await out("item/started", { item });
    for (;;) {
      const c = await next();
      if (c.action === "background" && c.taskId === item.itemId) {
        item.revision++;
        item.background = true;
        await out("item/updated", { item });
      } else if (c.action === "stop" || c.action === "stopAll") {
        item.revision++;
        await out("item/completed", { item: { ...item, status: "cancelled", background: false } });
        return;
      }
    }
  }
  if (text.includes("[subagent]")) {
    const item = { itemId: "sub-sa-1", kind: "subagent", subagentId: "sa-1", objective: "Check the docs", status: "inProgress", controlStatus: "running", revision: 1, turnId };
    await out("item/started", { item });
    for (;;) {
      const c = await next();
      if (c.action === "sendMessage") {
        item.revision++;
        await out("item/updated", { item: { ...item, result: { text: `Got: ${c.body}` } } });
      } else if (c.action === "stop" || c.action === "interrupt") {
        item.revision++;
        await out("item/completed", { item: { ...item, status: "completed", controlStatus: "resultReady", result: { summary: "Stopped early." } } });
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
    await out("item/started", { item });
    for (;;) {
      const c = await next();
      item.revision++;
      if (c.action === "skip") item.children = item.children.map((ch) => (ch.childId === c.childId ? { ...ch, status: "skipped", terminal: "skipped" } : ch));
      if (c.action === "retry") item.children = item.children.map((ch) => (ch.childId === c.childId ? { childId: ch.childId, attempt: ch.attempt + 1, status: "inProgress" } : ch));
      if (c.action === "cancel") {
        await out("item/completed", { item: { ...item, status: "cancelled" } });
        return;
      }
      await out("item/updated", { item });
    }
  }
  await say(turnId, `You said: ${text}`);
}

serveAgent({
  name: "control",
  ext: { controls: true },
  models: [{ id: "control-model", label: "Control" }],
  async prompt(ctx) {
    try {
      await run(ctx);
      return "end_turn";
    } catch (e) {
      if (String(e).includes("interrupted")) return "cancelled";
      throw e;
    }
  },
});
