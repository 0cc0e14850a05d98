#!/usr/bin/env node
// A scripted stand-in for a command-line agent that speaks the Agent Client Protocol, for tests
// only (linked as codex-acp, codex, muse and antigravity). Markers in the prompt choose the script:
//   [approval]  a shell tool call behind a permission request (allow once, always, deny)
//   [question]  a question asked as a form (elicitation)
//   [slow]      streams slowly until done or cancelled; takes steering messages
//   [diff]      a plan and an edit tool call with a diff
//   [terminal]  a command run in a client terminal
//   [terse]     thread notifications through the extension, completions without their text
//   [session]   names the session, the prompt's number in it and the process
//   [env]       names its working folder and any of our private variables it sees
//   [stubborn]  this process ignores its closed standard input from then on
//   [fail]      the prompt fails;  [crash]  the process exits mid-turn;  [usage]  token usage
//   [full]      with [usage]: thinks for 150 ms first, and reports a context window 95 % full
//   [work]      thread notifications of reasoning, a command with output, a file edit and a
//               subagent, then a streamed reply
// Any other prompt gets a short streamed reply. SCRIPTED_AGENT_DELAY_MS sets the pause between
// chunks; SCRIPTED_AGENT_LOGIN=required makes it ask for a sign-in, SCRIPTED_AGENT_NO_LOAD=1 offers no session/load; SCRIPTED_AGENT_PID_DIR gets a
// file named after each process id.
import { basename } from "node:path";
import { serveAgent, sleep, RequestError } from "./kit.mjs";

const DELAY = Number(process.env.SCRIPTED_AGENT_DELAY_MS ?? 5);
let steers = 0;
const name = basename(process.argv[1]).replace(/\.mjs$/, "").replace(/-acp$/, "");

async function stream(ctx, text, pieces, delay, messageId = "a") {
  const size = Math.max(1, Math.ceil(text.length / pieces));
  for (let i = 0; i < text.length; i += size) {
    if (ctx.cancelled()) return false;
    const steer = ctx.take("steer");
    if (steer) await ctx.say(`Noted: ${steer.text}`, `steer-${++steers}`);
    await ctx.say(text.slice(i, i + size), messageId);
    await sleep(delay);
  }
  return true;
}

serveAgent({
  name,
  ext: { steer: true, feedback: true },
  models: [
    { id: "scripted-fast", label: "Scripted fast", contextLimit: 200000 },
    { id: "scripted-deep", label: "Scripted deep", description: "A slower scripted model" },
  ],
  async prompt(ctx) {
    const { text, session, turnId } = ctx;
    if (ctx.purpose?.type === "title") {
      const words = String(ctx.purpose.text).replace(/\[\w+\]/g, "").trim().split(/\s+/).slice(0, 4).join(" ");
      await ctx.say(`About ${words} (${session.model})`);
      return "end_turn";
    }
    if (text.includes("[crash]")) {
      await ctx.say("Starting");
      process.stderr.write("scripted agent: crashing on purpose\n");
      await sleep(20);
      process.exit(3);
    }
    if (text.includes("[fail]")) throw new RequestError(-32603, "The scripted agent failed on purpose.");
    if (text.includes("[approval]")) {
      await ctx.update({ sessionUpdate: "tool_call", toolCallId: "t1", title: "ls -la", kind: "execute", status: "pending", rawInput: { command: ["ls", "-la"] } });
      const r = await ctx.client.request("session/request_permission", {
        sessionId: session.sessionId,
        toolCall: { toolCallId: "t1" },
        options: [
          { optionId: "allow-once", name: "Allow once", kind: "allow_once" },
          { optionId: "allow-always", name: "Always allow ls", kind: "allow_always" },
          { optionId: "deny", name: "Deny", kind: "reject_once" },
        ],
      });
      if (r.outcome.outcome === "cancelled") return "cancelled";
      if (r.outcome.optionId === "deny") {
        // as some agents do: no closing update for the refused call
        const fb = r._meta?.ostravine?.feedback;
        await stream(ctx, `You denied it${fb ? `: ${fb}` : "."}`, 2, DELAY);
        return "end_turn";
      }
      await ctx.update({ sessionUpdate: "tool_call_update", toolCallId: "t1", status: "completed", content: [{ type: "content", content: { type: "text", text: "total 0\n" } }] });
      await stream(ctx, "The command ran.", 3, DELAY);
      return "end_turn";
    }
    if (text.includes("[question]")) {
      await ctx.update({ sessionUpdate: "tool_call", toolCallId: "ask", title: "Which colour?", kind: "other", name: "ask_question", status: "pending", rawInput: { questions: [{ id: "q1", question: "Which colour?" }] } });
      const r = await ctx.client.request("elicitation/create", {
        mode: "form",
        sessionId: session.sessionId,
        toolCallId: "ask",
        message: "Which colour?",
        requestedSchema: {
          type: "object",
          properties: {
            q1: { type: "string", title: "Colour", description: "Which colour?", oneOf: [{ const: "red", title: "Red", description: "warm" }, { const: "blue", title: "Blue", description: "cool" }] },
          },
          required: ["q1"],
        },
      });
      const answer = r.action === "accept" ? { red: "Red", blue: "Blue" }[r.content?.q1] ?? "?" : r.action;
      await ctx.update({ sessionUpdate: "tool_call_update", toolCallId: "ask", status: "completed", content: [{ type: "content", content: { type: "text", text: String(answer) } }] });
      await stream(ctx, `You chose ${answer}.`, 2, DELAY);
      return "end_turn";
    }
    if (text.includes("[slow]")) {
      const done = await stream(ctx, "Working slowly. ".repeat(60), 60, 100);
      return done ? "end_turn" : "cancelled";
    }
    if (text.includes("[terse]")) {
      // the completion leaves the text out, as the client keeps the streamed one
      const itemId = `${turnId}-a`;
      const reply = `Hello from ${name}. You said: ${text}`;
      await ctx.msp("item/started", { item: { itemId, kind: "agentMessage", status: "inProgress", revision: 1, text: "", turnId } });
      for (let i = 0; i < reply.length; i += 8) await ctx.msp("item/delta", { itemId, delta: reply.slice(i, i + 8), turnId });
      await ctx.msp("item/completed", { item: { itemId, kind: "agentMessage", phase: "final_answer", status: "completed", revision: 2, turnId } });
      return "end_turn";
    }
    if (text.includes("[work]")) {
      const item = (id, fields) => ({ itemId: `${turnId}-${id}`, revision: 1, status: "completed", turnId, ...fields });
      await ctx.msp("item/completed", { item: item("r", { kind: "reasoning", summary: ["Reading the build script first."] }) });
      const shell = { kind: "toolCall", tool: "shell", args: JSON.stringify({ command: "npm run build" }) };
      await ctx.msp("item/started", { item: item("sh", { ...shell, status: "inProgress" }) });
      await sleep(DELAY);
      await ctx.msp("item/completed", { item: item("sh", { ...shell, revision: 2, visibleOutput: "> build\nsrc/app.ts:2 greeting is not defined\n" }) });
      const edit = { old_string: "export const name = 1;\nconsole.log(greeting);", new_string: 'export const name = 1;\nconst greeting = "hello";\nconsole.log(greeting);' };
      await ctx.msp("item/completed", { item: item("ed", { kind: "toolCall", tool: "edit_file", args: JSON.stringify({ file_path: "src/app.ts", ...edit }) }) });
      await ctx.msp("item/completed", {
        item: item("sub", {
          kind: "subagent",
          subagentId: "sub-1",
          objective: "Check the other entry points",
          controlStatus: "resultReady",
          result: { summary: "The other entry points build cleanly." },
          usage: { inputTokens: 5200, outputTokens: 800 },
        }),
      });
      const reply = "Fixed the build: `greeting` is now defined in src/app.ts, and the other entry points were fine.";
      const itemId = `${turnId}-a`;
      await ctx.msp("item/started", { item: { itemId, kind: "agentMessage", status: "inProgress", revision: 1, text: "", turnId } });
      for (let i = 0; i < reply.length; i += 12) {
        await ctx.msp("item/delta", { itemId, delta: reply.slice(i, i + 12), turnId });
        await sleep(DELAY);
      }
      await ctx.msp("item/completed", { item: { itemId, kind: "agentMessage", phase: "final_answer", status: "completed", revision: 2, text: reply, turnId } });
      return "end_turn";
    }
    if (text.includes("[diff]")) {
      const path = `${session.cwd}/notes.txt`;
      await ctx.update({ sessionUpdate: "plan", entries: [{ content: "Read the notes", priority: "high", status: "completed" }, { content: "Fix the wording", priority: "medium", status: "in_progress" }] });
      await ctx.update({ sessionUpdate: "tool_call", toolCallId: "e1", title: "Edit notes.txt", kind: "edit", status: "in_progress", locations: [{ path, line: 1 }], rawInput: { path }, content: [{ type: "diff", path, oldText: "one\ntwo\n", newText: "one\n2\n" }] });
      await ctx.update({ sessionUpdate: "tool_call_update", toolCallId: "e1", status: "completed" });
      await stream(ctx, "Edited the notes.", 2, DELAY);
      return "end_turn";
    }
    if (text.includes("[terminal]")) {
      const term = await ctx.client.request("terminal/create", { sessionId: session.sessionId, command: "sh", args: ["-c", "echo out; echo err >&2"] });
      await ctx.update({ sessionUpdate: "tool_call", toolCallId: "x1", title: "sh -c echo", kind: "execute", status: "in_progress", rawInput: { command: "echo out" }, content: [{ type: "terminal", terminalId: term.terminalId }] });
      const exit = await ctx.client.request("terminal/wait_for_exit", { sessionId: session.sessionId, terminalId: term.terminalId });
      await ctx.update({ sessionUpdate: "tool_call_update", toolCallId: "x1", status: exit.exitCode === 0 ? "completed" : "failed" });
      await ctx.client.request("terminal/release", { sessionId: session.sessionId, terminalId: term.terminalId });
      await stream(ctx, "Ran it.", 2, DELAY);
      return "end_turn";
    }
    if (text.includes("[session]")) {
      const history = ctx.blocks.length > 1 && ctx.blocks[0].type === "text" && ctx.blocks[0].text.startsWith("The conversation so far") ? ctx.blocks[0].text : null;
      await ctx.say(`Session ${session.sessionId}, prompt ${session.prompts}${session.loaded ? " (loaded)" : ""}, process ${process.pid}.${history ? ` Told: ${JSON.stringify(history.split("\n\n").slice(1, -1))}` : ""}`);
      return "end_turn";
    }
    if (text.includes("[env]")) {
      const ours = Object.keys(process.env).filter((k) => /TOKEN|BROKER|API_KEY/.test(k));
      await ctx.say(`cwd ${process.cwd()}; private variables: ${ours.join(",") || "none"}`);
      return "end_turn";
    }
    if (text.includes("[stubborn]")) {
      await ctx.say("I will outlast my pipe.");
      return "end_turn";
    }
    await ctx.update({ sessionUpdate: "agent_thought_chunk", messageId: "r", content: { type: "text", text: "Thinking about it." } });
    const full = text.includes("[full]");
    if (full) await sleep(150);
    await stream(ctx, `Hello from ${name}. You said: ${text}`, 5, DELAY);
    if (text.includes("[usage]")) {
      await ctx.update({ sessionUpdate: "usage_update", used: full ? 190000 : 150, size: 200000 });
      await ctx.client.notify("_ostravine/allowance", { sessionId: session.sessionId, tier: "Pro", windows: [{ label: "5 hours", usedPercent: 12.5, resetsAtMs: Date.now() + 3600_000 }] });
      return { stopReason: "end_turn", usage: { totalTokens: 150, inputTokens: 120, outputTokens: 30, cachedReadTokens: 20 } };
    }
    return "end_turn";
  },
});
