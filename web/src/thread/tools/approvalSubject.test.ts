import { describe, expect, it } from "vitest";
import { approvalSubject, modelLabel } from "./approvalSubject";

describe("approvalSubject", () => {
  it.each([
    [{ subject: { kind: "shell", command: "rm x" } }, "Run a shell command", "rm x"],
    [{ subject: { kind: "shell", stages: [{ argv: ["ls", "-l"] }, { argv: ["wc"] }] } }, "Run a shell command", "ls -l | wc"],
    [{ subject: { kind: "shell" }, rawArgs: "{}" }, "Run a shell command", "{}"],
    [{ subject: { kind: "fileAccess", access: "ReadWrite", path: "/a" } }, "Write to a file", "/a"],
    [{ subject: { kind: "fileAccess", access: "read", target: "/b" } }, "Read a file", "/b"],
    [{ subject: { kind: "fileAccess" } }, "Access a file", null],
    [{ subject: { kind: "network", protocol: "https", host: "x.dev", port: 443 } }, "Connect to the network", "https://x.dev:443"],
    [{ subject: { kind: "network", host: "x.dev" } }, "Connect to the network", "x.dev"],
    [{ subject: { kind: "network", target: "anywhere" } }, "Connect to the network", "anywhere"],
    [{ subject: { kind: "process", target: "node" } }, "Start a process", "node"],
    [{ subject: { kind: "tool", toolName: "WebFetch" }, rawArgs: "{\"url\":1}" }, "Use the web fetch tool", "{\"url\":1}"],
    [{ toolName: "read_file" }, "Use the read file tool", null],
    [{}, "Use the tool tool", null],
    [{ subject: { kind: "mcpServer", target: "db" } }, "Allow mcp server", "db"],
  ])("%j", (request, title, detail) => {
    expect(approvalSubject(request)).toEqual({ title, detail, mono: true });
  });
});

describe("modelLabel", () => {
  it.each([
    ["muse-spark-1.2-Contributor", "muse-spark-1.2"],
    ["gpt-5", "gpt-5"],
    [null, "Default model"],
    ["", "Default model"],
  ])("%s", (id, label) => {
    expect(modelLabel(id)).toBe(label);
  });
});
