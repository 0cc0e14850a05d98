// What an approval request asks for, as a title and a monospaced detail.

import type { ApprovalRequest } from "../fold/types";
import { asRecord } from "../fold/values";
import { humanizeIdentifier } from "../format/format";

export interface ApprovalSubjectView {
  title: string;
  detail: string | null;
  mono: true;
}

const present = (...values: unknown[]): string | null => {
  for (const v of values) if (typeof v === "string" && v !== "") return v;
  return null;
};

function stagesText(stages: unknown): string | null {
  if (!Array.isArray(stages) || stages.length === 0) return null;
  return stages
    .map((stage) => {
      const argv = asRecord(stage)?.argv;
      return Array.isArray(argv) ? argv.join(" ") : "";
    })
    .join(" | ");
}

export function approvalSubject(request: ApprovalRequest): ApprovalSubjectView {
  const subject = asRecord(request.subject) ?? { kind: "tool" };
  const kind = typeof subject.kind === "string" ? subject.kind : "tool";
  const stages = stagesText(subject.stages);
  const view = (title: string, detail: string | null): ApprovalSubjectView => ({ title, detail, mono: true });
  switch (kind) {
    case "shell":
      return view("Run a shell command", present(subject.command, stages, request.rawArgs));
    case "fileAccess": {
      const access = (typeof subject.access === "string" ? subject.access : "access").toLowerCase();
      const action = access.includes("write") ? "Write to" : access.includes("read") ? "Read" : "Access";
      return view(`${action} a file`, present(subject.path, subject.target));
    }
    case "network": {
      let detail: string | null;
      if (typeof subject.host === "string" && subject.host !== "") {
        const protocol = typeof subject.protocol === "string" && subject.protocol !== "" ? `${subject.protocol}://` : "";
        const port = subject.port !== undefined && subject.port !== null && subject.port !== "" ? `:${String(subject.port)}` : "";
        detail = `${protocol}${subject.host}${port}`;
      } else {
        detail = present(subject.target);
      }
      return view("Connect to the network", detail);
    }
    case "process":
      return view("Start a process", present(subject.command, subject.target, stages));
    case "tool": {
      const name = present(subject.toolName, request.toolName);
      return view(`Use the ${name === null ? "tool" : humanizeIdentifier(name).toLowerCase()} tool`, present(request.rawArgs));
    }
    default:
      return view(`Allow ${humanizeIdentifier(kind).toLowerCase()}`, present(subject.command, subject.path, subject.target, request.rawArgs));
  }
}
