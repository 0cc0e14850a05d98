// The title and detail of an approval request, from the subject the agent asked about.

import { humanizeIdentifier } from "../../format/format";
import { isPlainObject } from "./toolKind";

export interface ApprovalSubjectView {
  title: string;
  detail: string | null;
  mono: true;
}

export interface ApprovalLike {
  subject?: unknown;
  rawArgs?: unknown;
  toolName?: unknown;
}

function present(value: unknown): string | null {
  if (typeof value === "string") return value !== "" ? value : null;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return null;
}

function firstOf(...values: unknown[]): string | null {
  for (const value of values) {
    const found = present(value);
    if (found !== null) return found;
  }
  return null;
}

function stagesText(stages: unknown): string | null {
  if (!Array.isArray(stages) || stages.length === 0) return null;
  const parts = stages.map((stage) =>
    isPlainObject(stage) && Array.isArray(stage.argv) ? stage.argv.map((a) => String(a)).join(" ") : "",
  );
  const joined = parts.join(" | ");
  return joined.trim() === "" ? null : joined;
}

export function approvalSubject(request: ApprovalLike): ApprovalSubjectView {
  const subject = isPlainObject(request.subject) ? request.subject : { kind: "tool" };
  const kind = typeof subject.kind === "string" ? subject.kind : "tool";
  const rawArgs = request.rawArgs;
  const view = (title: string, detail: string | null): ApprovalSubjectView => ({ title, detail, mono: true });
  switch (kind) {
    case "shell":
      return view("Run a shell command", firstOf(subject.command, stagesText(subject.stages), rawArgs));
    case "fileAccess": {
      const access = (typeof subject.access === "string" ? subject.access : "access").toLowerCase();
      const action = access.includes("write") ? "Write to" : access.includes("read") ? "Read" : "Access";
      return view(`${action} a file`, firstOf(subject.path, subject.target));
    }
    case "network": {
      const host = present(subject.host);
      if (host === null) return view("Connect to the network", firstOf(subject.target));
      const protocol = present(subject.protocol);
      const port = present(subject.port);
      return view("Connect to the network", `${protocol !== null ? `${protocol}://` : ""}${host}${port !== null ? `:${port}` : ""}`);
    }
    case "process":
      return view("Start a process", firstOf(subject.command, subject.target, stagesText(subject.stages)));
    case "tool": {
      const name = firstOf(subject.toolName, request.toolName);
      const label = (name !== null ? humanizeIdentifier(name) : "tool").toLowerCase();
      return view(`Use the ${label} tool`, firstOf(rawArgs));
    }
    default:
      return view(
        `Allow ${humanizeIdentifier(kind).toLowerCase()}`,
        firstOf(subject.command, subject.path, subject.target, rawArgs),
      );
  }
}

/** A model id as shown: without a trailing "-contributor"; no id reads "Default model". */
export function modelLabel(modelId: string | null | undefined): string {
  if (!modelId) return "Default model";
  return modelId.replace(/-contributor$/i, "");
}
